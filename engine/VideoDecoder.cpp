/*
 * Opens a movie's first video track and hands out its decoded pictures one at a time. Two paths
 * exist: a cursor that feeds compressed samples to a decompression session, set up by open() for
 * intra-frame codecs, and an AssetReader for the rest or when the cursor path fails. seek() must
 * come before nextFrame(), after open() as well as after releaseResources(), since it creates the
 * cursor or the reader. Whether curseur_ is set decides which path nextFrame(), didReachEnd() and
 * readPath() follow. Decoding callbacks touch just the shared CollecteLot, which has its own lock;
 * the other members have none.
 */
#include "engine/VideoDecoder.h"

#include "engine/ScrubDiagLog.h"
#include "engine/StartTimecode.h"
#include "engine/base/NumberText.h"
#include "engine/media/Asset.h"
#include "engine/media/AssetReader.h"
#include "engine/media/DecompressionSession.h"
#include "engine/media/SampleGenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>

namespace qv {

namespace {

Error videoDecoderError(VideoDecoderErrorCode code, std::string message = {}) {
    return Error{static_cast<int>(code), std::move(message)};
}

// Rounds rather than truncates, so 1079.6 becomes 1080.
int64_t roundedDimension(double value) { return static_cast<int64_t>(std::round(value)); }

}  // namespace

// Gathers the frames of one batch as the session hands them back.
class VideoDecoder::CollecteLot {
public:
    // Pictures are kept in the order they arrive, which may differ from display order; the reader
    // of the batch sorts them.
    void ajouter(DecodedFrame frame) {
        std::lock_guard lock(verrou_);
        images_.push_back(std::move(frame));
    }
    // Taking and emptying happen under one lock, so a picture arriving meanwhile falls into this
    // batch or the next and is not lost.
    std::vector<DecodedFrame> vider() {
        std::lock_guard lock(verrou_);
        return std::exchange(images_, {});
    }
    bool isEmpty() {
        std::lock_guard lock(verrou_);
        return images_.empty();
    }

private:
    std::mutex verrou_;
    // guarded by verrou_
    std::vector<DecodedFrame> images_;
};

// Describes the track from its first format description; further ones are not looked at. Without
// any, the codec fields get placeholders while size, rate, duration and timecode are still filled
// in.
VideoInfo VideoDecoder::makeInfo(const std::vector<media::FormatDescription>& formats, Size size,
                                 float frameRate, double durationSeconds,
                                 std::optional<std::string> startTimecode) {
    const int64_t width = roundedDimension(size.width);
    const int64_t height = roundedDimension(size.height);
    if (formats.empty()) {
        return VideoInfo("Inconnu", "----", width, height, frameRate, durationSeconds, false,
                         std::move(startTimecode), false);
    }
    const media::FormatDescription& format = formats.front();
    const std::string fourCC = VideoInfo::fourCCString(format.mediaSubType);
    const auto description = VideoInfo::codecDescription(fourCC);
    const auto& transfer = format.transferFunction;
    // A track that declares no transfer function counts as not HDR.
    const bool isHDR = transfer && (*transfer == TransferFunction::kSmpteSt2084Pq ||
                                    *transfer == TransferFunction::kItuR2100Hlg);
    VideoInfo info(description.name, fourCC, width, height, frameRate, durationSeconds,
                   description.isIntraFrame, std::move(startTimecode), isHDR);
    if (transfer) {
        // Set for SMPTE 428 alone, the value open() tests in its log line; other transfers leave
        // it empty and show up in colorTransferDeclared.
        info.colorTransfer = *transfer == TransferFunction::kSmpteSt428_1 ? "smpte428" : "";
        info.colorTransferDeclared = VideoInfo::friendlyTransfer(*transfer);
    }
    if (format.colorPrimaries)
        info.colorPrimaries = VideoInfo::friendlyPrimaries(*format.colorPrimaries);
    // An undeclared range is left at the VideoInfo default rather than reported as limited.
    if (format.fullRangeVideo) info.colorRange = *format.fullRangeVideo ? "full" : "limited";
    return info;
}

VideoDecoder::VideoDecoder(std::shared_ptr<const media::Asset> asset, MediaTime duration,
                           float frameRate, Size naturalSize, VideoInfo info)
    : asset_(std::move(asset)),
      duration_(duration),
      frameRate_(frameRate),
      naturalSize_(naturalSize),
      info_(std::move(info)) {}

VideoDecoder::~VideoDecoder() {
    if (sessionVT_) {
        // Pictures still in flight come out before the session is torn down.
        sessionVT_->waitForAsynchronousFrames();
        sessionVT_->invalidate();
    }
}

// Dereferences without a test: open() builds no decoder for an asset that lacks a video track.
const media::Track& VideoDecoder::track() const { return *asset_->firstVideoTrack(); }

Result<std::shared_ptr<VideoDecoder>> VideoDecoder::open(const std::string& path,
                                                      const std::atomic<bool>* cancelled) {
    // The start timecode is read beside the opening; a failed opening stops it.
    std::atomic<bool> abandon{false};
    // The task borrows path and abandon by reference, so it must end before this function returns.
    // Each exit waits for it, and abandon is declared first so that it outlives the future.
    auto startTimecode = std::async(
        std::launch::async, [&path, &abandon] { return readStartTimecode(path, &abandon); });
    auto abandonTimecode = [&] {
        // The flag goes up before the wait; the other way round, a failed opening would last as
        // long as the whole timecode reading.
        abandon = true;
        startTimecode.wait();
    };

    auto opened = media::Asset::open(path, cancelled);
    if (!opened) {
        abandonTimecode();
        return opened.error();
    }
    std::shared_ptr<const media::Asset> asset = std::move(opened).value();
    const auto& track = asset->firstVideoTrack();
    if (!track) {
        abandonTimecode();
        return videoDecoderError(VideoDecoderErrorCode::noVideoTrack, "no video track: " + path);
    }

    const MediaTime duration = asset->duration();
    const float frameRate = track->nominalFrameRate();
    const Size naturalSize = track->naturalSize();
    // get() blocks until the timecode is read and leaves the future empty, so abandonTimecode()
    // must not be called from here on.
    VideoInfo info = makeInfo(track->formatDescriptions(), naturalSize, frameRate,
                              duration.seconds(), startTimecode.get());

    if (ScrubDiagLog::isEnabled()) {
        ScrubDiagLog::log("VideoDecoder ouvert (libavformat) | " + info.codecName + " " +
                          std::to_string(info.width) + "x" + std::to_string(info.height) + " @ " +
                          fixedText(frameRate, 3) + "p " +
                          "| couleur source : " + info.colorSummary() + " " + "| interprétée : " +
                          (info.colorTransfer == "smpte428"
                               ? "master cinéma P3/428 → conversion carte P3→709"
                               : "vidéo standard, pas de conversion carte"));
    }

    std::shared_ptr<VideoDecoder> decoder(
        new VideoDecoder(asset, duration, frameRate, naturalSize, info));

    // In an intra-frame codec each picture decodes without its neighbours, so a cursor can start
    // at whichever sample a seek lands on.
    if (info.isIntraFrame && !track->formatDescriptions().empty()) {
        auto session = media::DecompressionSession::create(track->formatDescriptions().front(),
                                                           static_cast<int>(info.width),
                                                           static_cast<int>(info.height));
        // Without a session no generator is made; its error is carried over instead, so that both
        // results can be tested together.
        auto generator = session ? media::SampleGenerator::create(asset)
                                 : Result<std::unique_ptr<media::SampleGenerator>>(session.error());
        // Both parts are installed or neither. A failure here does not fail the opening:
        // sessionVT_ stays empty and seek() goes to the reader.
        if (session && generator) {
            decoder->sessionVT_ = std::move(session).value();
            decoder->generateur_ = std::move(generator).value();
            ScrubDiagLog::log("VideoDecoder : accès aléatoire par curseur ACTIF | " +
                              info.codecName);
        } else {
            const int status = session ? generator.error().code : session.error().code;
            ScrubDiagLog::log("VideoDecoder : pas de session de décompression libavcodec (" +
                              std::to_string(status) + ") → chemin AssetReader");
        }
    }
    return decoder;
}

Result<void> VideoDecoder::seek(MediaTime time) {
    if (sessionVT_) {
        // The pictures the codec still holds from the previous position come out into the old
        // collection, which nobody reads any more.
        sessionVT_->waitForAsynchronousFrames();
        collecte_ = std::make_shared<CollecteLot>();
        // Pictures decoded ahead from the old position must not be shown after the seek.
        lot_.clear();
        curseurEpuise_ = false;
        premiereApresSeek_ = true;
        auto cursor = track().makeSampleCursor(time);
        if (cursor) {
            curseur_ = std::make_unique<media::SampleCursor>(std::move(*cursor));
            return {};
        }
        // An empty cursor is what turns the other methods to the reader while the session stays
        // available for the next seek.
        curseur_.reset();
        if (ScrubDiagLog::isEnabled()) {
            ScrubDiagLog::log("VideoDecoder : makeSampleCursor a refusé " +
                              numberText(time.seconds()) + " s → repli AssetReader");
        }
    }

    // The new reader takes over the previous one's open file and codec.
    std::unique_ptr<media::AssetReader> previous =
        reader_ ? std::move(reader_) : std::move(idleReader_);
    if (previous) previous->cancelReading();
    auto created = media::AssetReader::create(asset_, std::move(previous));
    if (!created) return created.error();
    auto reader = std::move(created).value();
    const media::TrackOutputSettings output{media::TrackOutputSettings::PixelFormat::bgra,
                                            /*alwaysCopiesSampleData=*/false};
    if (!reader->canAddOutput(output)) {
        return videoDecoderError(VideoDecoderErrorCode::cannotStartReading);
    }
    reader->addOutput(output);
    reader->setTimeRangeFrom(time);
    if (!reader->startReading()) {
        const auto error = reader->error();
        return videoDecoderError(VideoDecoderErrorCode::cannotStartReading,
                                 error ? error->message : std::string());
    }
    // Stored once reading has started, so nextFrame() does not meet a half-prepared reader.
    reader_ = std::move(reader);
    return {};
}

// An empty result is not proof of the end: a reader sample without a picture gives one too.
// didReachEnd() tells them apart.
std::optional<DecodedFrame> VideoDecoder::nextFrame() {
    if (sessionVT_ && curseur_) return prochaineImageParCurseur();
    if (reader_ && reader_->status() == media::AssetReader::Status::reading) {
        auto frame = reader_->copyNextSampleBuffer();
        if (!frame || !frame->pixelBuffer) return std::nullopt;
        return frame;
    }
    return std::nullopt;
}

std::optional<DecodedFrame> VideoDecoder::prochaineImageParCurseur() {
    auto takeFirst = [this]() -> std::optional<DecodedFrame> {
        if (lot_.empty()) return std::nullopt;
        DecodedFrame first = std::move(lot_.front());
        lot_.erase(lot_.begin());
        return first;
    };
    // Pictures left from the last batch go out before more samples are submitted.
    if (!lot_.empty()) return takeFirst();
    if (!sessionVT_ || !generateur_ || !curseur_ || !collecte_) return std::nullopt;

    // A seek's picture is wanted at once: one sample, then the codec is drained. Reading on,
    // batches of four; when the codec's frame threads still hold every picture back, samples go
    // in until one comes out. The pictures still held at the cursor's end are drained then.
    const bool firstAfterSeek = premiereApresSeek_;
    premiereApresSeek_ = false;
    const int batchSize = firstAfterSeek ? 1 : 4;
    int submitted = 0;
    // If the first picture comes out only after the seventh sample, a reading batch submits seven
    // instead of four. After a seek the loop stops at one, and the drain below brings its picture
    // out.
    while (!curseurEpuise_ &&
           (submitted < batchSize || (!firstAfterSeek && collecte_->isEmpty()))) {
        // The sample buffer circulates: its storage is lent to createSample() and taken back after
        // decodeFrame(), which avoids a new allocation for each sample.
        auto sample = generateur_->createSample(*curseur_, std::move(tamponEchantillon_));
        if (!sample) {
            curseurEpuise_ = true;
            break;
        }
        const MediaTime time = sample.value().presentationTime;
        const int status = sessionVT_->decodeFrame(
            sample.value(), media::DecodeFlags::enableAsynchronousDecompression,
            [collecte = collecte_, time](int result, PixelBuffer image) {
                // A picture that failed to decode is dropped without a report.
                if (result == 0 && image) collecte->ajouter(DecodedFrame{time, std::move(image)});
            });
        tamponEchantillon_ = std::move(sample).value().data;  // the session copied what it keeps
        if (status != 0) {
            // A refused sample ends the cursor as the end of the track does; pictures accepted
            // before it are still drained and returned.
            curseurEpuise_ = true;
            break;
        }
        ++submitted;
        // No step made means this was the last sample. With 10 samples left and pictures coming
        // out promptly, batches take 4, 4 and 2, and the last one is drained at once.
        if (curseur_->stepInDecodeOrder(1) == 0) curseurEpuise_ = true;
    }
    if (firstAfterSeek || curseurEpuise_) sessionVT_->waitForAsynchronousFrames();
    // lot_ is empty at this point, so nothing is overwritten. Without a drain, pictures still
    // being decoded wait in the collection for the next call.
    lot_ = collecte_->vider();
    std::stable_sort(lot_.begin(), lot_.end(),
                     [](const DecodedFrame& a, const DecodedFrame& b) { return a.time < b.time; });
    // Gives nothing if the one sample after a seek failed to decode, even though the cursor may
    // have more.
    return takeFirst();
}

bool VideoDecoder::didReachEnd() const {
    // An exhausted cursor is not yet the end: with three pictures left in lot_, this stays false
    // until all three are taken.
    if (sessionVT_ && curseur_) return curseurEpuise_ && lot_.empty();
    return reader_ && reader_->status() == media::AssetReader::Status::completed;
}

void VideoDecoder::releaseResources() {
    if (reader_) {
        reader_->releaseDecoding();
        // Set aside rather than destroyed, so that the next seek() can reuse its open file and
        // codec.
        idleReader_ = std::move(reader_);
    }
    lot_.clear();
    curseur_.reset();
    // Drops this reference alone; callbacks still pending keep the collection alive through
    // theirs.
    collecte_.reset();
    tamponEchantillon_ = {};
    if (sessionVT_) sessionVT_->releaseResources();
}

// Tests in the same order as nextFrame(), but without the reader's status, so a reader that has
// finished still counts.
VideoDecoder::ReadPath VideoDecoder::readPath() const {
    if (sessionVT_ && curseur_) return ReadPath::cursor;
    if (reader_) return ReadPath::reader;
    return ReadPath::none;
}

uint64_t VideoDecoder::compressedSamplesRead() const {
    // No generator exists when open() did not set up the cursor path. releaseResources() keeps it,
    // so the count can still be read afterwards.
    return generateur_ ? generateur_->samplesRead() : 0;
}

}  // namespace qv
