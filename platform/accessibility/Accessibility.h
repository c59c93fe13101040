#pragma once

// Our accessibility layer: what the application may see of other applications' user interfaces
// (the running applications, a permission to read them, and their elements' attributes) and the
// news that an application terminated. The session watch reads Pro Tools' window titles through
// it; learning and set-up automation read and act on further elements through the same handles.
//
// Backends: SimulatedAccessibility (an in-process user interface that tests describe) and
// LinuxAccessibility (Pro Tools is the plug-in's host process; no element can be read).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/Result.h"

namespace qv::ax {

inline constexpr std::string_view kProToolsBundleIdentifier = "com.avid.ProTools";

// Attribute names.
inline constexpr std::string_view kWindowsAttribute = "AXWindows";
inline constexpr std::string_view kTitleAttribute = "AXTitle";

struct RunningApplication {
    std::string bundleIdentifier;
    pid_t pid = 0;
    bool operator==(const RunningApplication&) const = default;
};

// One element of an application's user interface: an opaque handle, valid as a value after the
// element is gone (reads then fail with invalidElement). Id 0 is the application itself.
struct Element {
    pid_t pid = 0;
    uint64_t id = 0;
    bool operator==(const Element&) const = default;
};

// An attribute's value: text, a flag, a number, one element or a list of elements.
using Value = std::variant<std::string, bool, double, Element, std::vector<Element>>;

// Why a read failed; carried as the code of the Error.
enum class ReadError : int {
    apiDisabled = 1,           // the process may not read other applications
    invalidElement = 2,        // the element (or its application) is gone
    attributeUnsupported = 3,  // the element has no such attribute
    noValue = 4,               // the attribute has no value now
    cannotComplete = 5,        // the application did not answer
};

inline ReadError readErrorOf(const Error& error) { return static_cast<ReadError>(error.code); }

// Thread: main. Termination callbacks run on the main thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether the user lets this process read other applications' user interfaces.
    virtual bool isProcessTrusted() = 0;
    // The applications running now, in the order the system gives them.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The element of a running application.
    virtual Element applicationElement(pid_t pid) = 0;
    virtual Result<Value> attributeValue(const Element& element, std::string_view attribute) = 0;

    // Calls `terminated` for every application that terminates while the returned token lives.
    // Only applications the layer has seen running are reported.
    using TerminationHandler = std::function<void(const RunningApplication&)>;
    [[nodiscard]] virtual std::shared_ptr<void> observeTerminations(
        TerminationHandler terminated) = 0;
};

// The first running application with that bundle identifier.
std::optional<RunningApplication> firstRunningApplication(Accessibility& ax,
                                                          std::string_view bundleIdentifier);

// The titles of the application's windows in the system's order, a window without a readable
// text title as nothing; an Error when the application is not running or its window list cannot
// be read (the list's value is not a list of elements included).
Result<std::vector<std::optional<std::string>>> windowTitles(Accessibility& ax,
                                                              std::string_view bundleIdentifier);

// Registrations of termination handlers, shared by the backends.
// Thread: main.
class TerminationObservers {
public:
    std::shared_ptr<void> add(Accessibility::TerminationHandler handler);
    // Calls every handler registered now; handlers may register or drop tokens meanwhile.
    void notify(const RunningApplication& application);
    bool empty() const;

private:
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

}  // namespace qv::ax
