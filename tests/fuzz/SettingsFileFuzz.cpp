// Any bytes as the user's settings file, opened at launch: a file that is not a JSON object is
// kept aside byte for byte and the store starts empty; a readable one gives every stored value
// through the readers of the model and the engine, with every conversion defined (colours become
// floats only from 0 to 1, whole numbers 64-bit integers, band lists ints), and what the store
// writes back reads the same on the next launch.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/JsonUserDefaults.h"
#include "app/model/SettingsValues.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process's own, made once and removed at exit. It is the home of the run too:
// the store's notices go to the application's log, never to the user's.
const fs::path& folder() {
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "settings-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME"}) {
            ::setenv(name, pattern.c_str(), 1);
        }
        return fs::path(pattern);
    }();
    return made;
}

// The key this run writes itself before the store is read again: its input value, if any, is
// overwritten and not compared.
const QString kWrittenKey = QStringLiteral("fuzzWritten");

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

volatile float sink;

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// What the model and the engine make of one stored key.
struct Reading {
    bool flag = false;
    double number = 0.0;
    double engineNumber = 0.0;
    int64_t whole = 0;
    std::string text;
    std::optional<qv::SrgbColor> colour;
    std::optional<std::set<int>> bands;

    bool operator==(const Reading& o) const {
        return flag == o.flag && same(number, o.number) && same(engineNumber, o.engineNumber) &&
               whole == o.whole && text == o.text && colour == o.colour && bands == o.bands;
    }
};

std::optional<Reading> read(qv::JsonUserDefaults& store, const QString& key) {
    const auto value = store.object(key);
    if (!value) return std::nullopt;
    const std::string name = key.toStdString();
    Reading r;
    r.flag = store.UserDefaults::boolValue(key);
    r.number = store.UserDefaults::doubleValue(key);
    r.engineNumber = store.doubleValue(name, -1.0);
    r.whole = store.intValue(name, -1);
    r.text = store.stringValue(name, "");
    store.boolValue(name, false);
    r.colour = qv::settings::color(value);
    if (r.colour) {
        // The compositor takes them as floats: only components from 0 to 1 are handed on.
        for (const double component :
             {r.colour->red, r.colour->green, r.colour->blue, r.colour->alpha}) {
            if (!(component >= 0.0 && component <= 1.0)) __builtin_trap();
            sink = float(component);
        }
    }
    r.bands = qv::settings::intSet(value);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder();
    // Registered once the folder's path exists, so it runs before the path goes.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = folder() / "Quorvelle Pro.json";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList keys = document.isObject() ? document.object().keys() : QStringList();
    std::vector<std::pair<QString, Reading>> first;
    {
        qv::JsonUserDefaults store(path.string());
        if (const auto kept = store.keptAside()) {
            // Kept byte for byte; the store starts empty.
            if (fileText(*kept) != bytes) __builtin_trap();
            for (const QString& key : keys) {
                if (store.object(key)) __builtin_trap();
            }
            fs::remove(*kept);
            fs::remove(path);
            return 0;
        }
        for (const QString& key : keys) {
            if (auto reading = read(store, key); reading && key != kWrittenKey) {
                first.emplace_back(key, *reading);
            }
        }
        store.set(kWrittenKey, 1);
        store.sync();
    }
    // The next launch reads what this one wrote back, the same.
    qv::JsonUserDefaults again(path.string());
    if (again.keptAside()) __builtin_trap();
    for (const auto& [key, reading] : first) {
        if (read(again, key) != reading) __builtin_trap();
    }
    if (again.intValue(kWrittenKey.toStdString(), -1) != 1) __builtin_trap();
    fs::remove(path);
    return 0;
}
