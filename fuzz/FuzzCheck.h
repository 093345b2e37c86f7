#pragma once
// What the fuzz targets share: a property check that aborts (so libFuzzer keeps the input) and a
// quiet Qt message handler (refusals are logged by design; printing them slows fuzzing down).

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#define ZK_FUZZ_CHECK(condition, what)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", what, __FILE__, __LINE__);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline void zkQuietQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
        if (type == QtFatalMsg)
            std::abort();
    });
}
