#pragma once

namespace qv {

class WaveformViewModel;

// The learning overlay's three subscriptions to the model, made by the shell at their place in
// its launch order (after the console-height one, before the video-size one): the overlay shown
// or hidden with the learning activity, the summary panel's size, and the summary's activation.
// The overlay's controller implements it.
// Thread: main.
class LearningOverlaySubscriptions {
public:
    virtual ~LearningOverlaySubscriptions() = default;
    // Makes the three subscriptions on `model`, in that order; they last as long as the
    // implementer (or the model).
    virtual void subscribe(WaveformViewModel& model) = 0;
};

}  // namespace qv
