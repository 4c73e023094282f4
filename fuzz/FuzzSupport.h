#pragma once

// Small helpers shared by the fuzz targets.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

// A broken invariant is a finding: stop with a message, so libFuzzer keeps the input.
inline void check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Reads the fuzzer's bytes front to back; past the end every read gives zeros or nothing.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    quint16 word() { return quint16(byte() << 8 | byte()); }
    QByteArray take(size_t count)
    {
        const size_t n = count < m_size - m_pos ? count : m_size - m_pos;
        QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return bytes;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The text a received datagram becomes: its Latin-1 bytes up to the first zero byte.
inline QString datagramText(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromLatin1(bytes.constData(), zero >= 0 ? zero : bytes.size());
}

} // namespace Fuzz
