#pragma once

#include <QString>

// The user password is stored only as a salt and a salted, iterated SHA-1 digest.
class cPasswordHash final
{
public:
    // 16 printable ASCII characters (space to '~') from the system's secure random source.
    static QString generateSalt();
    // 40 lowercase hex digits: SHA-1 applied 25 times to salt[0..8) + password + salt[-8..].
    // Stored files depend on this exact form.
    static QString hashPassword(const QString &password, const QString &salt);
    // The test of the login: at least 4 characters, and the default password or the stored digest.
    static bool accepts(const QString &entered, const QString &defaultPassword, const QString &storedDigest,
                        const QString &storedSalt);
};
