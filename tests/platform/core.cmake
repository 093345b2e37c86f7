# tests of the platform's core piece
zk_add_test(tst_RepeatingTimer SOURCES tst_RepeatingTimer.cpp LIBS platform)
zk_add_test(tst_UserDefaults SOURCES tst_UserDefaults.cpp LIBS platform)
zk_add_test(tst_Bundle SOURCES tst_Bundle.cpp LIBS platform)
target_compile_definitions(tst_Bundle PRIVATE
    ZK_EXPECTED_VERSION="${PROJECT_VERSION}" ZK_EXPECTED_BUILD="${ZK_BUILD_NUMBER}")
zk_add_test(tst_SystemLog SOURCES tst_SystemLog.cpp LIBS platform)
zk_add_test(tst_HttpClient SOURCES tst_HttpClient.cpp LIBS platform zk_test_support)
