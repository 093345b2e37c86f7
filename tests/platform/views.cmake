# tests of the platform's views piece
zk_add_test(tst_Button SOURCES tst_Button.cpp LIBS platform)
zk_add_test(tst_LongPressGestureRecognizer SOURCES tst_LongPressGestureRecognizer.cpp LIBS platform)
zk_add_test(tst_AlertController SOURCES tst_AlertController.cpp LIBS platform)
zk_add_test(tst_LayoutLoader SOURCES tst_LayoutLoader.cpp LIBS platform)
zk_add_test(tst_NotificationCenter SOURCES tst_NotificationCenter.cpp LIBS platform)
