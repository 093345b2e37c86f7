# DNS-SD: service browser, service handles, publishing. Backend: libavahi-client on the Qt loop.
target_sources(platform PRIVATE
    NetService.h NetService.cpp NetServiceAvahi.cpp
    NetServiceBrowser.h NetServiceBrowserAvahi.cpp
    ServicePublisher.h ServicePublisherAvahi.cpp
    AvahiPollAdapter.h AvahiPollAdapter.cpp
    AvahiClientConnection.h AvahiClientConnection.cpp
    DnsSdLogging.h DnsSdLogging.cpp)
