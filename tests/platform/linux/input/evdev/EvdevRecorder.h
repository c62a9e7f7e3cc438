/*
 * Logs each tap callback in arrival order, so a test can ask which event types came or what text
 * was typed. The static callback finds its recorder through userInfo, which must point to a live
 * EvdevRecorder.
 */
#pragma once

#include "platform/input.h"

#include <QList>
#include <QString>

// The user data of a test tap: what reached the callback, in order.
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

    static platform::InputEvent *callback(platform::TapProxy *, std::uint32_t type,
                                          platform::InputEvent *event, void *userInfo)
    {
        auto *self = static_cast<EvdevRecorder *>(userInfo);
        self->events.append({type, event ? event->charactersIgnoringModifiers() : QString()});
        return nullptr;
    }
};
