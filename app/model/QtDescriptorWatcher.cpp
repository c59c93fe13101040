#include "app/model/QtDescriptorWatcher.h"

#include <QSocketNotifier>

#include <memory>

namespace qv {

namespace {

class NotifierWatch final : public ax::DescriptorWatcher::Watch {
public:
    NotifierWatch(int fd, std::function<void()> readable)
        : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read)),
          readable_(std::make_shared<std::function<void()>>(std::move(readable))) {
        // The callback is held weakly: a watch destroyed inside it stops calling at once.
        std::weak_ptr<std::function<void()>> weak = readable_;
        QObject::connect(notifier_, &QSocketNotifier::activated, [weak] {
            if (auto callback = weak.lock()) (*callback)();
        });
    }
    ~NotifierWatch() override {
        notifier_->setEnabled(false);
        // The notifier may be the sender of the signal that runs this destructor.
        notifier_->deleteLater();
    }

private:
    QSocketNotifier* notifier_;
    std::shared_ptr<std::function<void()>> readable_;
};

}  // namespace

std::unique_ptr<ax::DescriptorWatcher::Watch> QtDescriptorWatcher::watchReadable(
    int fd, std::function<void()> readable) {
    return std::make_unique<NotifierWatch>(fd, std::move(readable));
}

}  // namespace qv
