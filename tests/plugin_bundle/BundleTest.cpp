#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "lv2/core/lv2.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

// The built bundles, loaded the way a host loads them: the VST3 module's factory and the LV2
// library's descriptor carry the plug-in's identity.

namespace {

void* openLibrary(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << path << ": " << dlerror();
    return handle;  // kept open: hosts do not unload either while a test runs
}

TEST(PluginBundle, Vst3FactoryOffersTheEffect) {
    void* module = openLibrary(QV_VST3_BINARY);
    ASSERT_NE(module, nullptr);
    using EntryFn = bool (*)(void*);
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn>(dlsym(module, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn>(dlsym(module, "GetPluginFactory"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(getFactory, nullptr);
    ASSERT_TRUE(entry(module));

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    Steinberg::PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, "Quorvelle");

    bool found = false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i) {
        Steinberg::PClassInfo classInfo{};
        ASSERT_EQ(factory->getClassInfo(i, &classInfo), Steinberg::kResultOk);
        if (std::strcmp(classInfo.category, kVstAudioEffectClass) == 0) {
            EXPECT_STREQ(classInfo.name, "Quorvelle");
            found = true;
        }
    }
    EXPECT_TRUE(found);
    factory->release();
    using ExitFn = bool (*)();
    if (auto exit = reinterpret_cast<ExitFn>(dlsym(module, "ModuleExit"))) exit();
}

TEST(PluginBundle, Lv2DescriptorHasTheUri) {
    void* library = openLibrary(QV_LV2_BINARY);
    ASSERT_NE(library, nullptr);
    auto descriptorFn = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(descriptorFn, nullptr);
    const LV2_Descriptor* descriptor = descriptorFn(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->URI, QV_LV2_URI);
    EXPECT_EQ(descriptorFn(1), nullptr);
}

// An LV2 host shows the description from the bundle's data; it names no particular DAW (it is
// most often not Pro Tools that lists an LV2 plug-in).
TEST(PluginBundle, Lv2DescriptionNamesNoParticularDaw) {
    std::ifstream in(std::string(QV_PLUGIN_BUNDLES_DIR) + "/Quorvelle.lv2/dsp.ttl");
    ASSERT_TRUE(in.good());
    std::string line;
    std::string description;
    while (std::getline(in, line))
        if (line.find("doap:description") != std::string::npos) description = line;
    EXPECT_NE(description.find("\"Waveform lookahead overlay: follows your DAW in Quorvelle "
                               "Pro\""),
              std::string::npos)
        << description;
}

// The version file that the application's probe of installed plug-ins reads, in each bundle at
// the place the probe looks for it.
TEST(PluginBundle, EachBundleCarriesItsVersion) {
    for (const char* file : {"/Quorvelle.vst3/Contents/Resources/version.txt",
                             "/Quorvelle.lv2/version.txt"}) {
        std::ifstream in(std::string(QV_PLUGIN_BUNDLES_DIR) + file);
        std::string line;
        EXPECT_TRUE(std::getline(in, line)) << file;
        EXPECT_EQ(line, "1.0.1") << file;
    }
}

}  // namespace
