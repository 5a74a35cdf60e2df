#pragma once
// The audio layer on an OpenAL loopback device: nothing mixes until the test renders, so
// what a source plays can be checked sample by sample, without a sound card or a clock.
// The fixture sounds are mounted at the root of the virtual file system, after a scratch
// folder the test can write bad files into.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_state.h"
#include "host/core/log_capture.h"

namespace velmora::test {

inline constexpr int kOutputRate = 44100;

// Interleaved stereo float output.
struct Rendered {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
    double seconds() const { return static_cast<double>(left.size()) / kOutputRate; }
};

inline double rms(const std::vector<float> &v, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline double peak(const std::vector<float> &v, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    double p = 0.0;
    for (size_t i = from; i < to; ++i) p = std::max(p, static_cast<double>(std::fabs(v[i])));
    return p;
}

// Frequency from upward zero crossings over [from, to), in Hz at `rate`.
inline double frequency(const std::vector<float> &v, int rate, size_t from = 0,
                        size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    long first = -1, last = -1, crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
            if (first < 0) first = static_cast<long>(i);
            last = static_cast<long>(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

// The longest run of near-silent frames inside [from, to).
inline size_t longest_silence(const std::vector<float> &v, size_t from, size_t to,
                              float threshold = 1e-3f) {
    to = std::min(to, v.size());
    size_t longest = 0, run = 0;
    for (size_t i = from; i < to; ++i) {
        run = std::fabs(v[i]) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

class AudioTest : public ::testing::Test {
  protected:
    LogCapture log_{"debug"};
    std::filesystem::path scratch_;

    void SetUp() override {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "velmora-audio-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        scratch_ = tmpl;
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        ASSERT_NE(PHYSFS_mount(scratch_.c_str(), nullptr, 1), 0);
        const std::string sounds = std::string(VELMORA_TEST_SOURCE_DIR) + "/tests/fixtures/sounds";
        ASSERT_NE(PHYSFS_mount(sounds.c_str(), nullptr, 1), 0);

        auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_samples_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        ASSERT_NE(open_loopback, nullptr);
        ASSERT_NE(render_samples_, nullptr);
        device_ = open_loopback(nullptr);
        ASSERT_NE(device_, nullptr);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     kOutputRate,
                                     0};
        ASSERT_TRUE(audio::audio_init_on_device(device_, attributes));
        audio::audio_set_stream_seconds(audio::kDefaultStreamSeconds);
        log_.take();
    }

    void TearDown() override {
        audio_quit();  // closes the device
        PHYSFS_deinit();
        std::filesystem::remove_all(scratch_);
    }

    // Mixes `seconds` of output.
    Rendered render(double seconds) {
        const auto frames = static_cast<size_t>(std::lround(seconds * kOutputRate));
        std::vector<float> interleaved(frames * 2);
        // The loopback device renders in one call; large requests are split to keep the
        // mixer's own updates small.
        size_t done = 0;
        while (done < frames) {
            const size_t n = std::min<size_t>(1024, frames - done);
            render_samples_(device_, interleaved.data() + done * 2, static_cast<ALCsizei>(n));
            done += n;
        }
        Rendered out;
        out.left.resize(frames);
        out.right.resize(frames);
        for (size_t i = 0; i < frames; ++i) {
            out.left[i] = interleaved[i * 2];
            out.right[i] = interleaved[i * 2 + 1];
        }
        return out;
    }

    // Renders in frame-sized steps, updating the source after each like the frame loop does.
    Rendered play_frames(audio_source *s, double seconds, double frame = 1.0 / 60.0) {
        Rendered all;
        for (double t = 0.0; t < seconds - 1e-9; t += frame) {
            Rendered part = render(std::min(frame, seconds - t));
            all.left.insert(all.left.end(), part.left.begin(), part.left.end());
            all.right.insert(all.right.end(), part.right.begin(), part.right.end());
            if (s && !s->finished) audio_update_source(s);
        }
        return all;
    }

    void write_file(const std::string &name, const std::string &bytes) {
        std::filesystem::create_directories((scratch_ / name).parent_path());
        std::ofstream(scratch_ / name, std::ios::binary) << bytes;
    }

    static std::string fixture_bytes(const std::string &name) {
        std::ifstream in(std::string(VELMORA_TEST_SOURCE_DIR) + "/tests/fixtures/sounds/" + name,
                         std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static audio_source_description file_sound(const char *path) {
        audio_source_description d{};
        d.kind = AUDIO_SOURCE_FILE;
        d.path = path;
        d.settings.gain = 1.0f;
        d.settings.pitch = 1.0f;
        return d;
    }

    // Audio log lines since the last call.
    std::vector<std::string> audio_lines() {
        std::vector<std::string> out;
        for (const LoggedLine &line : log_.take()) {
            if (line.subsystem == "Audio") out.push_back(line.message);
        }
        return out;
    }

  private:
    ALCdevice *device_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_samples_ = nullptr;
};

// First and last frame louder than `threshold` (absolute), or {0, 0} when none.
inline std::pair<size_t, size_t> sounding_span(const std::vector<float> &v,
                                               float threshold = 0.01f) {
    size_t first = SIZE_MAX, last = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (std::fabs(v[i]) > threshold) {
            if (first == SIZE_MAX) first = i;
            last = i;
        }
    }
    return first == SIZE_MAX ? std::pair<size_t, size_t>{0, 0} : std::pair{first, last + 1};
}

}  // namespace velmora::test
