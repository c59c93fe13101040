#pragma once

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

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

}  // namespace qv
