#pragma once

#include <QLoggingCategory>

namespace platform {
// Diagnostics of the DNS-SD piece ("zelkoran.dnssd"); not the system log.
Q_DECLARE_LOGGING_CATEGORY(lcDnsSd)
} // namespace platform
