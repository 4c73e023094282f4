/*
 * Makes salts and digests for the user password and checks an entered one by hashing it again with
 * the stored salt.
 */
#include "base/cPasswordHash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

QString cPasswordHash::generateSalt()
{
    QRandomGenerator *random = QRandomGenerator::system();
    QString salt;
    salt.reserve(16);
    // bounded(95) gives 0 to 94, hence codes 32 to 126.
    for (int i = 0; i < 16; ++i)
        salt.append(QChar(char16_t(32 + random->bounded(95))));
    return salt;
}

QString cPasswordHash::hashPassword(const QString &password, const QString &salt)
{
    const QByteArray saltBytes = salt.toLatin1();
    // A salt under 16 characters is used twice in part: "abc" gives "abc" + password + "abc".
    const QByteArray input = saltBytes.left(8) + password.toLatin1() + saltBytes.right(8);
    QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha1);
    // Rounds 2 to 25 hash the raw 20 bytes, not their hex text.
    for (int i = 0; i < 24; ++i)
        digest = QCryptographicHash::hash(digest, QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

bool cPasswordHash::accepts(const QString &entered, const QString &defaultPassword, const QString &storedDigest,
                            const QString &storedSalt)
{
    // Comes first, so the length rule holds for the default password too.
    if (entered.size() < 4)
        return false;
    return entered == defaultPassword || hashPassword(entered, storedSalt) == storedDigest;
}
