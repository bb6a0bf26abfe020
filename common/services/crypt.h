#pragma once

#include "common/vx0_export.h"

#include <cstdint>

// Encrypts or decrypts the buffer in place with a key derived from the pass phrase.
// For encryption the buffer must hold *length + 8 bytes; *length becomes the ciphertext
// length (a multiple of 8, always at least one byte of padding). For decryption *length
// becomes the plaintext length. A failing step is reported through vx::Notify.
VX0_API bool EncryptDecrypt(unsigned char* buffer, uint32_t* length, const char* passPhrase,
                            bool encrypt);

// Encrypts or decrypts a whole file into the destination. The destination is replaced only
// when everything succeeded; a missing source creates nothing.
VX0_API bool FileEncryptDecrypt(const char* source, const char* destination, const char* passPhrase,
                                bool encrypt);
