#pragma once

#include <QByteArray>
#include <QString>

// Decodes `bytes` as GB18030, the code page a Chinese Windows writes text
// files in (GBK is part of it). False when the bytes are no GB18030 text: a
// byte that starts no character or a character cut off at the end. Nothing is
// ever replaced by U+FFFD. A system without GB18030 (Wine) decodes GBK, the
// one- and two-byte part of it. Any thread.
bool DecodeGb18030(const QByteArray& bytes, QString& text);
