# tests of the platform's dnssd piece (the real daemon is exercised in the harness:
# tests/discovery/tst_DiscoveryLan)
zk_add_test(tst_NetService SOURCES tst_NetService.cpp LIBS platform)
zk_add_test(tst_AvahiPollAdapter SOURCES tst_AvahiPollAdapter.cpp LIBS platform)
