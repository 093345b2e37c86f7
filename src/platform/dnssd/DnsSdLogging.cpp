/*
 * Defines the DNS-SD logging category; by default it shows only warnings and worse, so the qCDebug
 * lines stay off.
 */
#include "platform/dnssd/DnsSdLogging.h"

namespace platform {
Q_LOGGING_CATEGORY(lcDnsSd, "zelkoran.dnssd", QtWarningMsg)
} // namespace platform
