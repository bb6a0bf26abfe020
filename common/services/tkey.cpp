/*
 * Implements TKey by passing each call unchanged to the matching named-value function, so a TKey
 * object holds no state and every instance behaves the same. Init must still run before the first
 * write, because it creates the store's root.
 */
#include "common/services/settings.h"

int TKey::Init() {
    return INIT_KEY();
}

long TKey::Get(const char* sub, const char* name, const char* defaultText, char* dest,
               uint32_t destSize) {
    return GET_KEY(sub, name, defaultText, dest, destSize);
}

long TKey::Set(const char* sub, const char* name, const char* text) {
    return SET_KEY(sub, name, text);
}

int TKey::GetInt(const char* sub, const char* name, int defaultValue) {
    return GET_INT_KEY(sub, name, defaultValue);
}

void TKey::SetInt(const char* sub, const char* name, int value) {
    SET_INT_KEY(sub, name, value);
}

bool TKey::GetCode(const char* sub, const char* name, const char* defaultText, char* dest,
                   uint32_t maxLength, const char* passPhrase) {
    return GET_CODE_KEY(sub, name, defaultText, dest, maxLength, passPhrase);
}

bool TKey::SetCode(const char* sub, const char* name, const char* text, const char* passPhrase) {
    return SET_CODE_KEY(sub, name, text, passPhrase);
}
