#pragma once

#include "platform/input.h"

#include <QList>
#include <QString>

// What a test hold hands its events to: what reached the handler, in order.
struct EvdevRecorder {
    struct Event {
        std::uint32_t type;
        QString characters;
    };
    QList<Event> events;

    QList<std::uint32_t> types() const
    {
        QList<std::uint32_t> result;
        for (const Event &e : events)
            result.append(e.type);
        return result;
    }
    QString typed() const
    {
        QString text;
        // Key releases are skipped, so pressing and releasing k gives "k" once.
        for (const Event &e : events)
            if (e.type == platform::KeyDown)
                text += e.characters;
        return text;
    }

    // The handler; the recorder must outlive the hold.
    platform::InputHandler handler()
    {
        return [this](std::uint32_t type, platform::InputEvent &event) {
            events.append({type, event.charactersIgnoringModifiers()});
            return platform::EventFate::swallow;
        };
    }
};
