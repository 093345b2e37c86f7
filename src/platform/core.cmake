target_sources(platform PRIVATE SystemLog.h SystemLog.cpp)
