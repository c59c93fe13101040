#pragma once

// Our accessibility layer: what the application may see of other applications' user interfaces
// (the running applications, a permission to read them, their elements' attributes and actions,
// the element under a point and the one with the keyboard focus, which application is in front)
// and the news that an application terminated. The session watch reads Pro Tools' window titles
// through it; learning and set-up automation read and act on further elements through the same
// handles. Synthetic input and the window server's window list are the neighbouring interfaces
// SyntheticInput and WindowList.
//
// Backends: SimulatedAccessibility (an in-process user interface that tests describe) and
// LinuxAccessibility (Pro Tools is the plug-in's host process; no element can be read, nothing
// can be done to one, and the process is never trusted, so a set-up stops at its trust check).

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
#include "platform/accessibility/Geometry.h"

namespace qv::ax {

inline constexpr std::string_view kProToolsBundleIdentifier = "com.avid.ProTools";
// The name the system shows for Pro Tools.
inline constexpr std::string_view kProToolsName = "Pro Tools";

// Attribute names.
inline constexpr std::string_view kWindowsAttribute = "AXWindows";
inline constexpr std::string_view kTitleAttribute = "AXTitle";
inline constexpr std::string_view kDescriptionAttribute = "AXDescription";
inline constexpr std::string_view kValueAttribute = "AXValue";
inline constexpr std::string_view kChildrenAttribute = "AXChildren";
inline constexpr std::string_view kRoleAttribute = "AXRole";
inline constexpr std::string_view kSubroleAttribute = "AXSubrole";
inline constexpr std::string_view kIdentifierAttribute = "AXIdentifier";
inline constexpr std::string_view kPositionAttribute = "AXPosition";
inline constexpr std::string_view kSizeAttribute = "AXSize";
inline constexpr std::string_view kMenuBarAttribute = "AXMenuBar";
inline constexpr std::string_view kMinimizedAttribute = "AXMinimized";

// Action names.
inline constexpr std::string_view kPressAction = "AXPress";
inline constexpr std::string_view kRaiseAction = "AXRaise";

struct RunningApplication {
    std::string bundleIdentifier;
    pid_t pid = 0;
    // The name the system shows for it; nothing when it has none.
    std::optional<std::string> localizedName;
    bool operator==(const RunningApplication&) const = default;
};

// One element of an application's user interface: an opaque handle, valid as a value after the
// element is gone (reads then fail with invalidElement). Id 0 is the application itself.
struct Element {
    pid_t pid = 0;
    uint64_t id = 0;
    bool operator==(const Element&) const = default;
};

// An attribute's value: text, a flag, a number, one element, a list of elements, a screen point
// or a size (in the accessibility interface's screen coordinates, y pointing down).
using Value = std::variant<std::string, bool, double, Element, std::vector<Element>, Point, Size>;

// Why a read or a write of an attribute failed; carried as the code of the Error.
enum class ReadError : int {
    apiDisabled = 1,           // the process may not read other applications
    invalidElement = 2,        // the element (or its application) is gone
    attributeUnsupported = 3,  // the element has no such attribute
    noValue = 4,               // the attribute has no value now
    cannotComplete = 5,        // the application did not answer
    illegalArgument = 6,       // a write with a value the attribute does not take
};

inline ReadError readErrorOf(const Error& error) { return static_cast<ReadError>(error.code); }

// What an application may answer to an action, by the platform's codes; 0 is success. Any other
// code an application answers is carried as it is.
enum class ActionResult : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidElement = -25202,
    cannotComplete = -25204,
    actionUnsupported = -25206,
    notImplemented = -25208,
    apiDisabled = -25211,
};

// Whether a trust check shows the system's prompt that asks the user for the permission.
enum class TrustPrompt { none, show };

// Thread: any; the backends lock inside, so a press thread or a background reader may call them
// while the main thread does. Termination callbacks run on the main thread, and
// observeTerminations() is called there.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether the user lets this process read and drive other applications' user interfaces;
    // with TrustPrompt::show an untrusted process also asks the user (the answer does not wait
    // for the user).
    virtual bool isProcessTrusted(TrustPrompt prompt) = 0;
    // Whether the user can grant this process the permission at all.
    virtual bool canEverBeTrusted() = 0;
    // Shows the system's settings where the user grants the permission, where there are some.
    virtual void openAccessibilitySettings() = 0;
    // The applications running now, in the order the system gives them.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The application in front (the one that gets the keyboard), if any is known.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Brings a running application to the front, without options (neither all its windows nor
    // ignoring other applications). False when it could not be done.
    virtual bool activate(pid_t pid) = 0;
    // The element of a running application.
    virtual Element applicationElement(pid_t pid) = 0;
    virtual Result<Value> attributeValue(const Element& element, std::string_view attribute) = 0;
    // Several attributes of one element in one request: an answer per name, in order, each the
    // value or that attribute's own error (one failing attribute does not stop the others); an
    // Error when the request as a whole failed. The default asks for them one by one.
    virtual Result<std::vector<Result<Value>>> attributeValues(
        const Element& element, const std::vector<std::string_view>& attributes);
    virtual Result<void> setAttributeValue(const Element& element, std::string_view attribute,
                                           const Value& value) = 0;
    // Performs an action and answers the application's result. May block until the application
    // answers, however long that takes: callers that must not hang run it on a thread of their own.
    virtual ActionResult performAction(const Element& element, std::string_view action) = 0;
    // The system-wide deepest element at a screen point (single precision, as the platform takes
    // it), whatever application it belongs to.
    virtual Result<Element> elementAtPosition(float x, float y) = 0;
    // The system-wide element that has the keyboard focus ("AXFocusedUIElement").
    virtual Result<Element> focusedElement() = 0;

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
