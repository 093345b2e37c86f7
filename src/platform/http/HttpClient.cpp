/*
 * Keeps a request's header fields as an ordered list of name and value pairs, found by name
 * without regard to case.
 */
#include "platform/http/HttpClient.h"

namespace platform {

void HttpRequest::setValue(const std::optional<QString> &value, const QString &field)
{
    auto it = std::find_if(m_fields.begin(), m_fields.end(), [&](const auto &entry) {
        return entry.first.compare(field, Qt::CaseInsensitive) == 0;
    });
    // No value removes the field with this name if there is one; setting an absent field to no
    // value changes nothing.
    if (!value) {
        if (it != m_fields.end())
            m_fields.erase(it);
        return;
    }
    if (it != m_fields.end())
        it->second = *value;
    else
        m_fields.append({field, *value});
}

std::optional<QString> HttpRequest::valueForHTTPHeaderField(const QString &field) const
{
    for (const auto &entry : m_fields) {
        if (entry.first.compare(field, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

} // namespace platform
