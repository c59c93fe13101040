/*
 * Checks that observing a signal calls back at once with the property's present value and then on
 * each emission, until the context object is destroyed. The tests hand observe only the signal,
 * and the Q_PROPERTY lines of the small test object tie that signal to a readable value.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <optional>
#include <string>
#include <vector>

#include "app/model/Observe.h"

namespace qv {

class Published : public QObject {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(std::optional<std::string> name READ name NOTIFY nameChanged)

public:
    double level() const { return level_; }
    // Emits even when the value is unchanged, because the first test counts two equal assignments
    // as two deliveries.
    void setLevel(double value) {
        level_ = value;
        emit levelChanged(level_);
    }
    std::optional<std::string> name() const { return name_; }
    void setName(std::optional<std::string> value) {
        name_ = std::move(value);
        emit nameChanged(name_);
    }

signals:
    void levelChanged(double value);
    void nameChanged(const std::optional<std::string>& value);

private:
    double level_ = 0.5;
    std::optional<std::string> name_{"first"};
};

namespace {

TEST(Observe, DeliversTheCurrentValueThenEveryAssignmentIncludingUnchangedOnes) {
    Published object;
    std::vector<double> levels;
    std::vector<std::optional<std::string>> names;
    observe(&object, &Published::levelChanged, [&](double v) { levels.push_back(v); });
    observe(&object, &Published::nameChanged,
            [&](const std::optional<std::string>& v) { names.push_back(v); });
    object.setLevel(0.75);
    object.setLevel(0.75);
    object.setName(std::nullopt);
    EXPECT_EQ(levels, (std::vector<double>{0.5, 0.75, 0.75}));
    EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"first", std::nullopt}));
}

TEST(Observe, EndsWithItsContext) {
    Published object;
    int calls = 0;
    {
        // The context dies at the closing brace, before the next assignment, so its callback must
        // be gone by then although the observed object lives on.
        QObject context;
        observe(&object, &Published::levelChanged, &context, [&](double) { ++calls; });
    }
    object.setLevel(1.0);
    EXPECT_EQ(calls, 1);  // only the current value at subscription
}

}  // namespace
}  // namespace qv

#include "ObserveTest.moc"
