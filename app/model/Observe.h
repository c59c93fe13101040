#pragma once

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

// "Subscribe" to a published property: `fn` receives the property's current value at once, then
// every value its NOTIFY signal carries, at the moment of each assignment. `signal` must be the
// NOTIFY signal of a Q_PROPERTY whose type is the signal's one argument. The connection ends when
// `context` (or `object`) is destroyed, or when the returned connection is disconnected. Pass
// Qt::QueuedConnection for delivery "on the main queue" (needs an event loop).
// Thread: the object's thread.
template <typename Object, typename Arg, typename Fn>
QMetaObject::Connection observe(Object* object, void (Object::*signal)(Arg), const QObject* context,
                                Fn fn, Qt::ConnectionType type = Qt::AutoConnection) {
    using Value = std::remove_cvref_t<Arg>;
    const QMetaMethod notify = QMetaMethod::fromSignal(signal);
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal() && property.notifySignal() == notify) {
            fn(property.read(object).template value<Value>());
            break;
        }
    }
    return QObject::connect(object, signal, context, std::move(fn), type);
}

template <typename Object, typename Arg, typename Fn>
QMetaObject::Connection observe(Object* object, void (Object::*signal)(Arg), Fn fn) {
    return observe(object, signal, object, std::move(fn));
}

// Runs `fn` with each value of a published property that differs from the one before; the first
// "before" is the value the property holds now, so nothing runs for it, nor for an assignment of
// the value it holds. `project` picks the part of the value that is watched. The connection ends
// when `context` (or `object`) is destroyed.
// Thread: the object's thread.
template <typename Object, typename Get, typename Arg, typename Project, typename Fn>
QMetaObject::Connection whenChanged(const QObject* context, Object& object, Get get,
                                    void (Object::*signal)(Arg), Project project, Fn fn) {
    using Value = std::remove_cvref_t<decltype(project((object.*get)()))>;
    auto last = std::make_shared<Value>(project((object.*get)()));
    return QObject::connect(&object, signal, context, [last, project, fn](Arg value) {
        Value now = project(value);
        if (now == *last) return;
        *last = std::move(now);
        fn(*last);
    });
}

template <typename Object, typename Get, typename Arg, typename Fn>
QMetaObject::Connection whenChanged(const QObject* context, Object& object, Get get,
                                    void (Object::*signal)(Arg), Fn fn) {
    return whenChanged(
        context, object, get, signal, [](const auto& value) { return value; }, std::move(fn));
}

}  // namespace qv
