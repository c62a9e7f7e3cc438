#pragma once

#include "platform/input.h"

#include <QList>
#include <QString>

#include <functional>

// The user data of a test tap: records what reaches the callback and runs an
// optional reaction inside it, as the program's own callback would.
struct TapRecorder {
    struct Event {
        std::uint32_t type;
        QString characters;
        std::uint32_t eventType; // what the event object itself reports
    };

    QList<Event> events;
    std::function<void(std::uint32_t type)> react;

    QList<std::uint32_t> types() const
    {
        QList<std::uint32_t> result;
        for (const Event &e : events)
            result.append(e.type);
        return result;
    }

    static platform::InputEvent *callback(platform::TapProxy *, std::uint32_t type,
                                          platform::InputEvent *event, void *userInfo)
    {
        auto *self = static_cast<TapRecorder *>(userInfo);
        self->events.append(
            {type, event ? event->charactersIgnoringModifiers() : QString(), event ? event->type() : 0u});
        if (self->react)
            self->react(type);
        return nullptr;
    }
};
