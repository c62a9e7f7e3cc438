#pragma once

#include "platform/input.h"

#include <QList>
#include <QString>

#include <functional>

// What a test hold hands its events to: records what reaches the handler and
// runs an optional reaction inside it, as the program's own handler would.
struct HoldRecorder {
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
    // The characters of the key downs, in order.
    QString typed() const
    {
        QString text;
        for (const Event &e : events)
            if (e.type == platform::KeyDown)
                text += e.characters;
        return text;
    }

    // The handler; the recorder must outlive the hold.
    platform::InputHandler handler()
    {
        return [this](std::uint32_t type, platform::InputEvent &event) {
            events.append({type, event.charactersIgnoringModifiers(), event.type()});
            if (react)
                react(type);
            return platform::EventFate::swallow;
        };
    }
};
