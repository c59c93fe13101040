/*
 * Checks how GioDisplayOptions reads the animation setting through GSettings, using schemas
 * compiled on the spot and a backend held in memory. schemaSource() turns XML into a schema
 * source, which each test hands to the options together with a fresh backend. In the first test a
 * second GSettings object on the same backend plays the user, and its writes are followed by a run
 * of the GLib main context. The options are destroyed before their backend and source are
 * released.
 */
#include <gtest/gtest.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/display/GioDisplayOptions.h"

namespace qv::display {
namespace {

namespace fs = std::filesystem;

// A compiled schema folder of our own holding `xml`, so the test depends neither on the desktop's
// schemas nor on the user's settings.
GSettingsSchemaSource* schemaSource(const std::string& name, const std::string& xml) {
    // glib-compile-schemas merges the schema files it finds in one folder, so each name gets a
    // folder of its own and one case can't see another's schema.
    const fs::path folder = fs::path(std::getenv("HOME")) / ("schemas-" + name);
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // compiler reads it.
    std::ofstream(folder / (name + ".gschema.xml")) << xml;
    const std::string command = "glib-compile-schemas '" + folder.string() + "'";
    if (std::system(command.c_str()) != 0) return nullptr;
    return g_settings_schema_source_new_from_directory(folder.c_str(), nullptr, FALSE, nullptr);
}

constexpr char kInterfaceSchema[] = R"(<schemalist>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="enable-animations" type="b"><default>true</default></key>
  </schema>
</schemalist>)";

// Dispatches what is ready and returns once nothing is, without blocking; change signals may wait
// in the default context until then.
void runPendingGlibWork() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(GioDisplayOptions, ReduceMotionIsTheNegationOfAnimationsAndFollowsItsChanges) {
    GSettingsSchemaSource* source = schemaSource("interface", kInterfaceSchema);
    ASSERT_NE(source, nullptr);
    GSettingsBackend* backend = g_memory_settings_backend_new();
    {
        // The user turned animations off before the application looked.
        GSettingsSchema* schema =
            g_settings_schema_source_lookup(source, GioDisplayOptions::kSchema, FALSE);
        GSettings* user = g_settings_new_full(schema, backend, nullptr);
        g_settings_set_boolean(user, GioDisplayOptions::kAnimationsKey, FALSE);
        // Drains what the first write queued, so the notice counted further down can only come
        // from the second write.
        runPendingGlibWork();

        GioDisplayOptions options({source, backend});
        ASSERT_TRUE(options.available());
        EXPECT_TRUE(options.reduceMotion());
        EXPECT_FALSE(options.differentiateWithoutColor());
        int notices = 0;
        options.setChangeHandler([&] { ++notices; });

        // Animations go from off to on, so reduceMotion() flips from true to false and the handler
        // must hear of it exactly once.
        g_settings_set_boolean(user, GioDisplayOptions::kAnimationsKey, TRUE);
        runPendingGlibWork();
        EXPECT_EQ(notices, 1);
        EXPECT_FALSE(options.reduceMotion());

        g_object_unref(user);
        g_settings_schema_unref(schema);
    }
    g_object_unref(backend);
    g_settings_schema_source_unref(source);
}

TEST(GioDisplayOptions, WithoutTheSchemaOrItsKeyEverythingReadsFalse) {
    // Here the schema is present without the key; kOtherSchema has the key under another id. GLib
    // aborts the process when a missing key is read, so the options must notice either case
    // beforehand.
    constexpr char kWithoutKey[] = R"(<schemalist>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="gtk-theme" type="s"><default>'Adwaita'</default></key>
  </schema>
</schemalist>)";
    constexpr char kOtherSchema[] = R"(<schemalist>
  <schema id="org.quorvelle.other" path="/org/quorvelle/other/">
    <key name="enable-animations" type="b"><default>true</default></key>
  </schema>
</schemalist>)";
    for (const auto& [name, xml] : {std::pair<std::string, std::string>{"other", kOtherSchema},
                                    std::pair<std::string, std::string>{"nokey", kWithoutKey}}) {
        SCOPED_TRACE(name);
        GSettingsSchemaSource* source = schemaSource(name, xml);
        ASSERT_NE(source, nullptr);
        GSettingsBackend* backend = g_memory_settings_backend_new();
        {
            GioDisplayOptions options({source, backend});
            EXPECT_FALSE(options.available());
            EXPECT_FALSE(options.reduceMotion());
            EXPECT_FALSE(options.differentiateWithoutColor());
        }
        g_object_unref(backend);
        g_settings_schema_source_unref(source);
    }
}

}  // namespace
}  // namespace qv::display
