#pragma once

struct sqlite3;

#ifdef __cplusplus
extern "C" {
#endif

// Copies the key that the encryption library derived for the main database
// of `db` when it was keyed, in the form sqlite3_key takes as a key given
// raw ("raw:" and the key's bytes), into `out`; returns its length, or 0 when
// the connection holds no such key or `capacity` is too small. Only the
// ciphers whose key derivation takes time (sqlcipher, chacha20, ascon128,
// aegis) are answered: the others derive theirs at once. The caller's thread.
int CarrowickDerivedRawKey(struct sqlite3* db, unsigned char* out, int capacity);

#ifdef __cplusplus
}
#endif
