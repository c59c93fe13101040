/*
 * Follows one GSettings key and passes its change signal on to a handler. The constructor leaves
 * the settings object null at the first thing it cannot find, and the other methods take null as
 * "no such option".
 */
#include "platform/display/GioDisplayOptions.h"

#include <gio/gio.h>

namespace qv::display {

GioDisplayOptions::GioDisplayOptions() : GioDisplayOptions(Setup{}) {}

GioDisplayOptions::GioDisplayOptions(Setup setup) {
    GSettingsSchemaSource* source =
        setup.schemas ? setup.schemas : g_settings_schema_source_get_default();
    if (!source) return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (!schema) return;
    if (g_settings_schema_has_key(schema, kAnimationsKey))
        settings_ = g_settings_new_full(schema, setup.backend, nullptr);
    // The settings object holds its own reference to the schema, so the one from the lookup is
    // given back on both paths.
    g_settings_schema_unref(schema);
    if (!settings_) return;
    // Some backends only report changes of keys that were read once.
    (void)g_settings_get_boolean(settings_, kAnimationsKey);
    signalId_ = g_signal_connect(settings_, "changed::enable-animations",
                                 G_CALLBACK(&GioDisplayOptions::onChanged), this);
}

GioDisplayOptions::~GioDisplayOptions() {
    if (!settings_) return;
    // The signal carries a raw pointer to this object, so it is cut even if GIO keeps the settings
    // alive longer.
    if (signalId_) g_signal_handler_disconnect(settings_, signalId_);
    g_object_unref(settings_);
}

bool GioDisplayOptions::reduceMotion() const {
    return settings_ && !g_settings_get_boolean(settings_, kAnimationsKey);
}

void GioDisplayOptions::setChangeHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void GioDisplayOptions::onChanged(GSettings*, const char*, void* self) {
    auto* options = static_cast<GioDisplayOptions*>(self);
    if (options->handler_) options->handler_();
}

}  // namespace qv::display
