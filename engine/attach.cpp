/*
 * Attaches each process that loads the library to the engine's shared memory, and detaches it on
 * unload. Attach runs from the library constructor and holds the engine file lock throughout. It
 * opens or creates the log block and one block per channel, and clears them when no registered
 * process is still alive. It then creates each channel's named events and adds this pid to the log
 * block's process table. Detach runs from the destructor: it destroys this process's channels and
 * removes the pid, and when no process remains it unlinks the events and blocks. The exported
 * accessors read gEngine through Engine(), which returns it only in the process that built it, so
 * a forked child sees null.
 */
#include "engine/attach.h"

#include "common/platform/notifier.h"
#include "common/platform/paths.h"
#include "common/platform/shared_name.h"
#include "common/services/log.h"
#include "common/services/settings.h"
#include "engine/engine_lock.h"
#include "engine/engine_state.h"
#include "engine/process_table.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace vx {

namespace {

// The caption of every notification FailAttach shows.
constexpr const char* kCaption = "F_TxRx.Dll";

// Empty until Attach emplaces it and again after Detach resets it; a forked child inherits a copy
// whose pid no longer matches.
std::optional<EngineState> gEngine;

void LogText(const char* text) {
    Log(0, text);
}

__attribute__((format(printf, 1, 2))) void LogFormat(const char* format, ...) {
    // vsnprintf always terminates, so a longer message is cut to 95 characters rather than
    // overflowing.
    char text[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogText(text);
}

// Gives a pointer as an integer for the "%08llX" log lines.
unsigned long long Address(const void* view) {
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(view));
}

// A channel whose runtime is gone: nobody owns it and nothing is pending.
void FreeRecord(_F_TxRx_mapping& record) {
    // Leaves ModemEvent, EventName and the done ids in place; only a fresh block rewrites them.
    record.Owner = 0;
    record.Owner2 = 0;
    record.Form = 0;
    record.NotifyWnd = 0;
    record.Sts = 0;
    record.Rq = 0;
    record.CallActive = 0;
}

// Creates the channel's events afresh (an earlier generation may have been left behind).
void CreateChannelEvents(EngineState& engine, int n, bool fresh) {
    // Every process opens its own handles to the same names; the names depend only on the channel
    // index.
    _F_TxRx_mapping& record = engine.Record(n);
    const std::string modemName = EngineEventName(ModemEventId(n));
    const std::string doneName = EngineEventName(DoneEventId(n));
    // On a fresh block, events left under these names are removed first so that Create starts new
    // ones.
    if (fresh) {
        NamedEvent::Remove(modemName);
        NamedEvent::Remove(doneName);
    }
    engine.modem[size_t(n)] = NamedEvent::Create(modemName, false, true);
    engine.done[size_t(n)] = NamedEvent::Create(doneName, false, false);
    // A process joining a live block leaves the ids and EventName that the first process stored.
    if (fresh) {
        record.ModemEvent = ModemEventId(n);
        std::snprintf(record.EventName, sizeof record.EventName, "%s", doneName.c_str());
        record.DoneEvent = DoneEventId(n);
        record.DoneEvent2 = DoneEventId(n);
    }
}

// _Exit runs neither atexit handlers nor library destructors, so Detach never sees a half-built
// engine. stdio is flushed first because _Exit does not flush it. A null text ends the process
// without a notification.
[[noreturn]] void FailAttach(const char* text) {
    if (text != nullptr) {
        Notify(kCaption, text, NotifyIcon::Error);
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

// The lock lives until Attach returns, so two processes loading at once cannot both judge the
// blocks fresh and clear them.
void Attach() {
    INIT_KEY();
    EngineState& engine = gEngine.emplace();
    // Engine() compares this pid with getpid() to reject the state in a forked child.
    engine.pid = getpid();
    engine.lockFile = VxHome() / "engine.lock";
    EngineLock lock(engine.lockFile);
    if (!lock.Held()) {
        FailAttach("Błąd inicjacji");
    }

    // Created and Opened both go on. MapFailed and every other status end the process, each with
    // its own message.
    switch (engine.log.Acquire(SharedName(LOG_MAPPING_NAME), LOG_SHMEM,
                               SharedBlock::Mode::OpenOrCreate)) {
    case SharedBlock::Status::Created:
    case SharedBlock::Status::Opened:
        break;
    case SharedBlock::Status::MapFailed:
        FailAttach("Błąd inicjacji");
    default:
        FailAttach("Błąd allokacji hLog_Object");
    }
    _F_Log_mapping& log = engine.Log();
    // A block whose processes all ended without detaching is started afresh.
    const bool fresh = PruneProcesses(log) == 0;
    if (fresh) {
        // The memset already zeroes both counters; UserName gets the default user name.
        std::memset(&log, 0, sizeof log);
        log.AttachCount = 0;
        log.Level = 0;
        std::snprintf(log.UserName, sizeof log.UserName, "%s", "Administrator");
        // These sizes and the address are logged only by the process that starts the block afresh.
        LogFormat("sizeof(_F_TxRx_mapping)=0x%X", unsigned(sizeof(_F_TxRx_mapping)));
        LogFormat("sizeof(TXRX_SHMEM)=0x%X", unsigned(TXRX_SHMEM));
        LogFormat("LogMapp     %08llX", Address(&log));
    }

    // A channel block is cleared when the log block was fresh or this block was just created.
    // Otherwise the process joins the running channel and only opens its events.
    for (int n = 0; n < TXRX_CHANNELS; ++n) {
        SharedBlock& block = engine.txrx[size_t(n)];
        const SharedBlock::Status status = block.Acquire(SharedName(TxRxMappingName(n)), TXRX_SHMEM,
                                                         SharedBlock::Mode::OpenOrCreate);
        if (status == SharedBlock::Status::MapFailed) {
            FailAttach("Błąd inicjacji TxRxMapp");
        }
        // Any status other than Created or Opened ends the process silently.
        if (status != SharedBlock::Status::Created && status != SharedBlock::Status::Opened) {
            FailAttach(nullptr);
        }
        const bool newBlock = fresh || status == SharedBlock::Status::Created;
        if (newBlock) {
            if (n == 0) {
                LogText("DLL_ATTACH");
            }
            // Clears the whole TXRX_SHMEM region, not only the record at its start.
            std::memset(block.Data(), 0, TXRX_SHMEM);
            LogFormat("TxRxMapp[%d] %08llX", n, Address(block.Data()));
            CreateChannelEvents(engine, n, true);
            INIT_KEY();
        } else {
            if (n == 0) {
                LogText("DLL_D_ATTACH");
            }
            CreateChannelEvents(engine, n, false);
        }
        // A missing modem or done event ends the process.
        if (!engine.modem[size_t(n)] || !engine.done[size_t(n)]) {
            FailAttach("Błąd inicjacji TxRxMapp");
        }
    }

    if (!fresh) {
        // This process has no channels yet, so the tidy only frees records left by processes that
        // died.
        TidyChannels(engine, false);
    }
    // Registering comes last, so a process that fails earlier never appears in the table.
    if (!AddProcess(log, engine.pid)) {
        FailAttach("Błąd inicjacji");
    }
    // The count now includes this process.
    log.AttachCount = PruneProcesses(log);
}

// Does nothing when not attached or when called in a forked child.
void Detach() {
    EngineState* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    {
        EngineLock lock(engine->lockFile);
        for (int n = 0; n < TXRX_CHANNELS; ++n) {
            if (engine->channels[size_t(n)]) {
                // The handle is read before DestroyChannel moves the channel out. The record is
                // freed only if it still names that window, so a record another process has taken
                // over stays as it is.
                const WindowHandle form = engine->channels[size_t(n)]->Handle();
                DestroyChannel(*engine, n, false);
                if (engine->Record(n).Form == form) {
                    FreeRecord(engine->Record(n));
                }
            }
        }
        _F_Log_mapping& log = engine->Log();
        RemoveProcess(log, engine->pid);
        log.AttachCount = PruneProcesses(log);
        // The last process out unlinks every shared object: channels from highest to lowest, and
        // within each the done event before the modem event.
        if (log.AttachCount == 0) {
            LogText("DLL_DETTACH");
            for (int n = TXRX_CHANNELS - 1; n >= 0; --n) {
                for (auto* events : {&engine->done, &engine->modem}) {
                    std::unique_ptr<NamedEvent>& event = (*events)[size_t(n)];
                    if (event) {
                        event->Reset();
                        event->Unlink();
                        event.reset();
                    }
                }
                engine->txrx[size_t(n)].Unlink();
                engine->txrx[size_t(n)].Close();
            }
            engine->log.Unlink();
        } else {
            LogText("DLL_D_DETTACH");
        }
    }
    // Runs after the lock's scope has closed, so the lock is released before the state is dropped.
    gEngine.reset();
}

} // namespace

EngineState* Engine() {
    // Null both before Attach and in a child that inherited gEngine but has another pid.
    return gEngine.has_value() && gEngine->pid == getpid() ? &*gEngine : nullptr;
}

void DestroyChannel(EngineState& engine, int index, bool deferred) {
    // The slot is emptied first, so a second call for the same index returns at once.
    std::unique_ptr<TxRxChannel> channel = std::move(engine.channels[size_t(index)]);
    if (!channel) {
        return;
    }
    channel->SetClosing();
    channel->CloseChannel();
    channel->SetTick({});
    // Without deferral the unique_ptr deletes the channel when this function returns.
    if (deferred) {
        // Called from the channel's own timer: Qt deletes it once that handler returned.
        channel.release()->deleteLater();
    }
}

// A handle whose process id is 0 counts as alive; any other handle needs its process still in the
// log block's table.
void TidyChannels(EngineState& engine, bool deferred) {
    _F_Log_mapping& log = engine.Log();
    const auto alive = [&log](uint32_t handle) {
        const pid_t pid = HandleProcessId(handle);
        return pid == 0 || ProcessAttached(log, pid);
    };
    for (int n = 0; n < TXRX_CHANNELS; ++n) {
        _F_TxRx_mapping& record = engine.Record(n);
        // The checks run in order: a dead window frees the whole record, then a dead second owner
        // is dropped. A dead first owner is then replaced by the second, e.g. Owner dead and
        // Owner2 alive gives Owner = old Owner2, Owner2 = 0, NotifyWnd = 0.
        if (record.Form != 0 && !alive(record.Form)) {
            FreeRecord(record);
        }
        if (record.Owner2 != 0 && !alive(record.Owner2)) {
            record.Owner2 = 0;
        }
        if (record.Owner != 0 && !alive(record.Owner)) {
            record.Owner = record.Owner2;
            record.Owner2 = 0;
            record.NotifyWnd = 0;
        }
        // A window with no owner left loses its record, e.g. when both owners died.
        if (record.Owner == 0 && record.Form != 0) {
            record.Form = 0;
        }
        TxRxChannel* local = engine.channels[size_t(n)].get();
        if (local != nullptr) {
            // The local channel goes once the record no longer names its window; otherwise it is
            // told the current owner.
            if (record.Form != local->Handle()) {
                DestroyChannel(engine, n, deferred);
            } else if (local->OwnerWindow() != record.Owner) {
                local->SetOwnerWindow(record.Owner);
            }
        }
    }
}

bool EngineAttached() {
    return Engine() != nullptr;
}

_F_Log_mapping* LogMapp() {
    EngineState* engine = Engine();
    return engine == nullptr ? nullptr : &engine->Log();
}

_F_TxRx_mapping* TxRxMapp(int index) {
    EngineState* engine = Engine();
    if (engine == nullptr || index < 0 || index >= TXRX_CHANNELS) {
        return nullptr;
    }
    return &engine->Record(index);
}

TOrv_GPRS* ChannelExchangeTable(uint32_t form) {
    // Holds the process mutex while scanning the channel slots; a form of 0 never matches.
    std::lock_guard lock(EngineLock::ProcessMutex());
    EngineState* engine = Engine();
    if (engine == nullptr || form == 0) {
        return nullptr;
    }
    for (const std::unique_ptr<TxRxChannel>& channel : engine->channels) {
        if (channel && channel->Handle() == form) {
            return &channel->Exchange();
        }
    }
    return nullptr;
}

EventBase* ChannelDoneEvent(int index) {
    EngineState* engine = Engine();
    if (engine == nullptr || index < 0 || index >= TXRX_CHANNELS) {
        return nullptr;
    }
    return engine->done[size_t(index)].get();
}

EventBase* ChannelModemEvent(int index) {
    EngineState* engine = Engine();
    if (engine == nullptr || index < 0 || index >= TXRX_CHANNELS) {
        return nullptr;
    }
    return engine->modem[size_t(index)].get();
}

} // namespace vx

// Runs when a process loads the library; a failure ends the process.
__attribute__((constructor)) static void EngineProcessAttach() {
    vx::Attach();
}

// Runs when the process unloads the library or exits normally.
__attribute__((destructor)) static void EngineProcessDetach() {
    vx::Detach();
}
