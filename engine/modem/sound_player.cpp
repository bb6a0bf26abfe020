/*
 * Plays sound files through libcanberra, opened with dlopen on the first Play rather than linked.
 * Load runs at most once, because tried_ is set before anything can fail; it keeps the context and
 * the play, destroy and error-text pointers for Play and the destructor. Play holds the mutex for
 * the load and the call. reported_ lets only the first failure reason reach a caller.
 */
#include "engine/modem/sound_player.h"

#include <canberra.h>
#include <dlfcn.h>

namespace vx {

SoundPlayer::~SoundPlayer() {
    if (context_ != nullptr) {
        // Destroyed before dlclose, since destroy_ points into the library being closed.
        destroy_(context_);
    }
    if (library_ != nullptr) {
        dlclose(library_);
    }
}

bool SoundPlayer::Load(std::string* failure) {
    tried_ = true;
    // Loaded at run time: a machine without the library plays nothing instead of failing to
    // start the engine.
    library_ = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        *failure = "libcanberra.so.0 not found";
        return false;
    }
    // Creation is needed only here, so its pointer is not kept.
    auto create = reinterpret_cast<int (*)(ca_context**)>(dlsym(library_, "ca_context_create"));
    play_ =
        reinterpret_cast<int (*)(ca_context*, uint32_t, ...)>(dlsym(library_, "ca_context_play"));
    destroy_ = reinterpret_cast<int (*)(ca_context*)>(dlsym(library_, "ca_context_destroy"));
    strerror_ = reinterpret_cast<const char* (*)(int)>(dlsym(library_, "ca_strerror"));
    if (create == nullptr || play_ == nullptr || destroy_ == nullptr || strerror_ == nullptr) {
        *failure = "libcanberra.so.0 lacks its functions";
        return false;
    }
    const int rc = create(&context_);
    if (rc != CA_SUCCESS) {
        // Reset so later calls see no context and report silence instead of calling play_ on a
        // failed context.
        context_ = nullptr;
        *failure = std::string("ca_context_create: ") + strerror_(rc);
        return false;
    }
    return true;
}

bool SoundPlayer::Play(const std::string& file, std::string* failure) {
    if (file.empty()) {
        return false;
    }
    std::lock_guard guard(lock_);
    std::string reason;
    bool played = false;
    if (!tried_) {
        // A failed load leaves tried_ set, so only this first call gets Load's reason; later calls
        // fall back to "no sound".
        Load(&reason);
    }
    if (context_ != nullptr) {
        // The property list is variadic and ends with nullptr; the call returns without waiting
        // for the sound to finish.
        const int rc = play_(context_, 0, CA_PROP_MEDIA_FILENAME, file.c_str(), nullptr);
        played = rc == CA_SUCCESS;
        if (!played) {
            reason = std::string("ca_context_play: ") + strerror_(rc);
        }
    } else if (reason.empty()) {
        reason = "no sound";
    }
    // Without a `failure` pointer, reported_ stays unset, so a later caller with a pointer still
    // gets the reason.
    if (!played && !reported_ && failure != nullptr) {
        reported_ = true;
        *failure = reason;
    }
    return played;
}

} // namespace vx
