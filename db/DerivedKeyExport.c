/* The encryption library keeps the key it derived inside its codec and has
   no call that hands it out; this file is compiled together with the
   library's amalgamation so that it can read it. */
#include "sqlite3.c"

#include "DerivedKeyExport.h"

int CarrowickDerivedRawKey(sqlite3* db, unsigned char* out, int capacity)
{
    Codec* codec = sqlite3mcGetCodec(db, "main");
    const unsigned char* key = NULL;
    int length = 0;
    if (codec == NULL || !sqlite3mcIsEncrypted(codec) || !codec->m_hasReadCipher || codec->m_readCipher == NULL)
        return 0;
    switch (codec->m_readCipherType) {
    case CODEC_TYPE_CHACHA20:
        key = ((ChaCha20Cipher*)codec->m_readCipher)->m_key;
        length = ((ChaCha20Cipher*)codec->m_readCipher)->m_keyLength;
        break;
    case CODEC_TYPE_SQLCIPHER:
        key = ((SQLCipherCipher*)codec->m_readCipher)->m_key;
        length = ((SQLCipherCipher*)codec->m_readCipher)->m_keyLength;
        break;
    case CODEC_TYPE_ASCON128:
        key = ((Ascon128Cipher*)codec->m_readCipher)->m_key;
        length = ((Ascon128Cipher*)codec->m_readCipher)->m_keyLength;
        break;
    case CODEC_TYPE_AEGIS:
        key = ((AegisCipher*)codec->m_readCipher)->m_key;
        length = ((AegisCipher*)codec->m_readCipher)->m_keyLength;
        break;
    default:
        return 0;
    }
    if (length <= 0 || length + 4 > capacity)
        return 0;
    memcpy(out, "raw:", 4);
    memcpy(out + 4, key, (size_t)length);
    return length + 4;
}
