/*
 * Tests threadstream, the buffer of 4-byte-aligned words, together with its pool and queue.
 * Packing appends at write_pos and doubles the capacity as needed. Unpacking reads from read_pos.
 * A short or malformed read sets failed, after which packs are refused and reads give zero or an
 * empty string. Freed streams return to a last-in, first-out pool that keeps their capacity, so
 * each test runs between threadstream_init and threadstream_quit. The Ruby fixture checks how
 * mruby values convert when packed. The queue tests check first-in, first-out order on one thread
 * and across a producer and a consumer.
 */
#include "render/stream/threadstream.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/string.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "render/stream/threadstream_ruby.h"

namespace {

class Threadstream : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(threadstream_init()); }
    void TearDown() override { threadstream_quit(); }
};

int32_t word_at(const threadstream *s, uint32_t offset) {
    int32_t value;
    // memcpy reads the word without alignment or aliasing concerns. The offset must leave four
    // bytes within the data.
    std::memcpy(&value, s->data + offset, 4);
    return value;
}

TEST_F(Threadstream, StringEncodingLengthsAndCursor) {
    struct Case {
        const char *text;
        uint32_t write_pos;
    };
    // A string is a length word, then its bytes and a zero byte padded to 4. "abc" takes 4 + 4 = 8
    // bytes. "abcd" needs 5 padded to 8, so 12. "" takes 4 + 4 = 8. Null is the single word -1, so
    // 4. "abcdefg" takes 4 + 8 = 12.
    const Case cases[] = {{"abc", 8}, {"abcd", 12}, {"", 8}, {nullptr, 4}, {"abcdefg", 12}};
    for (const Case &c : cases) {
        threadstream *s = threadstream_allocate();
        ASSERT_TRUE(threadstream_pack_string(s, c.text));
        EXPECT_EQ(s->write_pos, c.write_pos) << (c.text ? c.text : "(null)");
        EXPECT_EQ(word_at(s, 0), c.text ? static_cast<int32_t>(std::strlen(c.text)) : -1);
        if (c.text) {
            EXPECT_EQ(0, std::memcmp(s->data + 4, c.text, std::strlen(c.text) + 1));
        }
        threadstream_free(s);
    }
}

TEST_F(Threadstream, ScalarsAndBuffersRoundTrip) {
    threadstream *s = threadstream_allocate();
    const char blob[] = {'a', 0, 'b'};
    ASSERT_TRUE(threadstream_pack_int(s, -7));
    ASSERT_TRUE(threadstream_pack_float(s, 2.5f));
    // The size_t field holds only the low 32 bits, so 2^32 + 9 reads back as 9.
    ASSERT_TRUE(threadstream_pack_size_t(s, (uint64_t{1} << 32) + 9));  // low 32 bits
    ASSERT_TRUE(threadstream_pack_buffer(s, blob, 3));
    // A null buffer reads back as null with length 0, whatever length was given.
    ASSERT_TRUE(threadstream_pack_buffer(s, nullptr, 5));
    ASSERT_TRUE(threadstream_pack_c_string(s, "xy"));
    // Every pack keeps write_pos a multiple of 4.
    EXPECT_EQ(s->write_pos % 4, 0u);

    EXPECT_EQ(threadstream_unpack_int(s), -7);
    EXPECT_EQ(threadstream_unpack_float(s), 2.5f);
    EXPECT_EQ(threadstream_unpack_size_t(s), 9u);
    uint32_t length = 99;
    const char *bytes = threadstream_unpack_buffer(s, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(0, std::memcmp(bytes, blob, 3));
    // An unpacked buffer is followed by a zero byte.
    EXPECT_EQ(bytes[length], 0);
    EXPECT_EQ(threadstream_unpack_buffer(s, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(threadstream_unpack_string(s, nullptr), "xy");
    EXPECT_TRUE(threadstream_eos(s));
    EXPECT_FALSE(s->failed);
    threadstream_free(s);
}

TEST_F(Threadstream, GrowthDoublesOnceAndRecycledStreamKeepsCapacity) {
    threadstream *s = threadstream_allocate();
    EXPECT_EQ(s->capacity, 1024u);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(threadstream_pack_int(s, i));
    // 300 ints are 1200 bytes, more than 1024, so the capacity doubles exactly once.
    EXPECT_EQ(s->capacity, 2048u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(threadstream_unpack_int(s), i);
    threadstream_free(s);

    threadstream *again = threadstream_allocate();
    // The pool hands back the most recently freed stream, reset to empty but with its grown
    // capacity.
    EXPECT_EQ(again, s);  // the pool is last-in, first-out
    EXPECT_EQ(again->capacity, 2048u);
    EXPECT_EQ(again->write_pos, 0u);
    EXPECT_EQ(again->read_pos, 0u);
    EXPECT_EQ(again->next, nullptr);
    threadstream_free(again);
}

// Megabyte streams are backed ahead as they grow: nothing already packed may change.
TEST_F(Threadstream, BigStreamsKeepEveryWordAcrossGrowth) {
    threadstream *s = threadstream_allocate();
    // 800000 words are 3,200,000 bytes, past 1 MiB (1,048,576) and 2 MiB (2,097,152) and within 4
    // MiB (4,194,304).
    constexpr int32_t kWords = 800000;  // 3.2 MB: grows through 1, 2 and 4 MB
    for (int32_t i = 0; i < kWords; ++i) ASSERT_TRUE(threadstream_pack_int(s, i * 3 + 1));
    EXPECT_EQ(s->capacity, 4u << 20);
    for (int32_t i = 0; i < kWords; ++i) ASSERT_EQ(threadstream_unpack_int(s), i * 3 + 1) << i;
    EXPECT_TRUE(threadstream_eos(s));
    EXPECT_FALSE(s->failed);
    threadstream_free(s);
}

TEST_F(Threadstream, BufferGrowthBoundary) {
    std::vector<char> bytes(1020, 'x');
    threadstream *fits = threadstream_allocate();
    // 4 length bytes, 1019 data bytes and 1 zero byte make exactly 1024, so the stream fills
    // without growing. With 1020 data bytes the total is 1025, padded to 1028, which forces the
    // doubling to 2048.
    ASSERT_TRUE(threadstream_pack_buffer(fits, bytes.data(), 1019));
    EXPECT_EQ(fits->capacity, 1024u);
    EXPECT_EQ(fits->write_pos, 1024u);
    threadstream *grows = threadstream_allocate();
    ASSERT_TRUE(threadstream_pack_buffer(grows, bytes.data(), 1020));
    EXPECT_EQ(grows->capacity, 2048u);
    // A claim does not move the cursor.
    ASSERT_TRUE(threadstream_claim_space(fits, 5000));
    // The capacity doubles from 1024 until the claim fits, reaching 8192.
    EXPECT_EQ(fits->capacity, 8192u);
    EXPECT_EQ(fits->write_pos, 1024u);
    threadstream_free(fits);
    threadstream_free(grows);
}

TEST_F(Threadstream, ShortReadsFailTheStream) {
    threadstream *s = threadstream_allocate();
    threadstream_pack_int(s, 1);
    EXPECT_EQ(threadstream_unpack_int(s), 1);
    // Reading past the end gives 0, sets failed and leaves read_pos where it was.
    EXPECT_EQ(threadstream_unpack_float(s), 0.0f);
    EXPECT_TRUE(s->failed);
    EXPECT_EQ(s->read_pos, 4u);
    threadstream_free(s);

    // A length that runs past the end, a negative length other than the absent marker,
    // and data without its terminating zero byte.
    for (int32_t bad_length : {8, 100000, 0x7fffffff, -2, 4}) {
        threadstream *t = threadstream_allocate();
        threadstream_pack_int(t, bad_length);
        threadstream_pack_int(t, 0x41414141);
        threadstream_pack_int(t, 0x41414141);
        uint32_t length = 7;
        const char *text = threadstream_unpack_buffer(t, &length);
        // A failed buffer read still returns a valid empty string, never null, and sets the length
        // to 0.
        ASSERT_NE(text, nullptr) << bad_length;
        EXPECT_STREQ(text, "");
        EXPECT_EQ(length, 0u);
        EXPECT_TRUE(t->failed);
        EXPECT_TRUE(threadstream_eos(t));  // bytes remain, but the stream failed
        threadstream_free(t);
    }
}

TEST_F(Threadstream, FailedStreamRefusesPacksAndNullIsHarmless) {
    threadstream *s = threadstream_allocate();
    // The failure is forced directly, without a bad read.
    s->failed = 1;
    EXPECT_FALSE(threadstream_pack_int(s, 1));
    EXPECT_FALSE(threadstream_pack_string(s, "abc"));
    EXPECT_FALSE(threadstream_claim_space(s, 4));
    EXPECT_EQ(s->write_pos, 0u);
    threadstream_free(s);
    threadstream *recycled = threadstream_allocate();
    // The pool clears failed when it hands a stream out again.
    EXPECT_FALSE(recycled->failed);
    threadstream_free(recycled);

    // With a null stream, packs return false, reads give 0 or "", eos reports true, and free does
    // nothing.
    EXPECT_FALSE(threadstream_pack_int(nullptr, 1));
    EXPECT_FALSE(threadstream_pack_buffer(nullptr, "a", 1));
    EXPECT_TRUE(threadstream_eos(nullptr));
    EXPECT_EQ(threadstream_unpack_int(nullptr), 0);
    EXPECT_STREQ(threadstream_unpack_buffer(nullptr, nullptr), "");
    threadstream_free(nullptr);
}

TEST_F(Threadstream, SceneHeaderAndTickStamp) {
    threadstream *s = threadstream_allocate();
    // The header takes two words, and the tick is stamped into the first one after the body is
    // packed, without moving write_pos.
    ASSERT_TRUE(threadstream_pack_scene_header(s));
    threadstream_pack_int(s, 8);
    threadstream_stamp_scene_tick(s, 1234);
    EXPECT_EQ(s->write_pos, 12u);
    EXPECT_EQ(word_at(s, 0), 1234);
    EXPECT_EQ(word_at(s, 4), 1);
    EXPECT_EQ(word_at(s, 8), 8);
    threadstream_free(s);
}

class ThreadstreamRuby : public Threadstream {
  protected:
    void SetUp() override {
        Threadstream::SetUp();
        // Each test gets a fresh mruby state, and the pool is initialised before the stream is
        // allocated. TearDown releases these in reverse order.
        mrb = mrb_open();
        ASSERT_NE(mrb, nullptr);
        s = threadstream_allocate();
    }
    void TearDown() override {
        threadstream_free(s);
        mrb_close(mrb);
        Threadstream::TearDown();
    }
    mrb_state *mrb = nullptr;
    threadstream *s = nullptr;
};

TEST_F(ThreadstreamRuby, IntConversions) {
    struct Case {
        mrb_value value;
        int32_t packed;
    };
    // Floats are truncated toward zero, and integers keep their low 32 bits (2^40 + 5 gives 5).
    // Floats beyond the int32 range saturate. NaN, nil, booleans, symbols and strings pack 0, so
    // "12" is not parsed.
    const Case cases[] = {
        {mrb_float_value(mrb, 3.9), 3},
        {mrb_float_value(mrb, -3.9), -3},
        {mrb_int_value(mrb, (mrb_int{1} << 40) + 5), 5},
        {mrb_int_value(mrb, -1), -1},
        {mrb_float_value(mrb, 1e20), std::numeric_limits<int32_t>::max()},
        {mrb_float_value(mrb, -1e20), std::numeric_limits<int32_t>::min()},
        {mrb_float_value(mrb, NAN), 0},
        {mrb_nil_value(), 0},
        {mrb_true_value(), 0},
        {mrb_false_value(), 0},
        {mrb_symbol_value(mrb_intern_lit(mrb, "sym")), 0},
        {mrb_str_new_lit(mrb, "12"), 0},
    };
    for (const Case &c : cases) ASSERT_TRUE(threadstream_pack_ruby_int(s, c.value));
    for (const Case &c : cases) EXPECT_EQ(threadstream_unpack_int(s), c.packed);

    // The default replaces nil and true, but an explicit 0 is kept.
    threadstream_pack_ruby_int_or_default(s, mrb_nil_value(), 255);
    threadstream_pack_ruby_int_or_default(s, mrb_true_value(), 255);
    threadstream_pack_ruby_int_or_default(s, mrb_int_value(mrb, 0), 255);
    EXPECT_EQ(threadstream_unpack_int(s), 255);
    EXPECT_EQ(threadstream_unpack_int(s), 255);
    EXPECT_EQ(threadstream_unpack_int(s), 0);
}

TEST_F(ThreadstreamRuby, FloatConversions) {
    // Integers become floats, 0.1 rounds to the nearest float, nil packs 0.0, and false takes the
    // default.
    threadstream_pack_ruby_float(s, mrb_int_value(mrb, 3));
    threadstream_pack_ruby_float(s, mrb_float_value(mrb, 0.1));
    threadstream_pack_ruby_float(s, mrb_nil_value());
    threadstream_pack_ruby_float_or_default(s, mrb_false_value(), -1.0f);
    threadstream_pack_ruby_float_or_default(s, mrb_float_value(mrb, 2.25), -1.0f);
    EXPECT_EQ(threadstream_unpack_float(s), 3.0f);
    EXPECT_EQ(threadstream_unpack_float(s), 0.1f);
    EXPECT_EQ(threadstream_unpack_float(s), 0.0f);
    EXPECT_EQ(threadstream_unpack_float(s), -1.0f);
    EXPECT_EQ(threadstream_unpack_float(s), 2.25f);
}

TEST_F(ThreadstreamRuby, StringsKeepEmbeddedZerosAndDefaults) {
    mrb_value text = mrb_str_new(mrb, "a\0b", 3);
    // A Ruby string keeps its embedded zero and its length of 3. A null string unpacks as null,
    // and the or-default form packs "pixel" for null.
    threadstream_pack_ruby_string(s, mrb_str_ptr(text));
    threadstream_pack_ruby_string(s, nullptr);
    threadstream_pack_ruby_string_or_default(s, nullptr, "pixel");
    uint32_t length = 0;
    const char *bytes = threadstream_unpack_string(s, &length);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(0, std::memcmp(bytes, "a\0b", 3));
    EXPECT_EQ(threadstream_unpack_string(s, nullptr), nullptr);
    EXPECT_STREQ(threadstream_unpack_string(s, nullptr), "pixel");
}

TEST_F(Threadstream, QueueIsFifoAndCounts) {
    threadstreamqueue *q = threadstreamqueue_allocate();
    ASSERT_NE(q, nullptr);
    // An empty queue gives null and a count of 0.
    EXPECT_EQ(threadstreamqueue_getitem(q), nullptr);
    EXPECT_EQ(threadstreamqueue_getcount(q), 0);
    threadstream *items[3];
    for (threadstream *&item : items) {
        item = threadstream_allocate();
        threadstreamqueue_putitem(q, item);
    }
    threadstreamqueue_putitem(q, nullptr);  // ignored
    EXPECT_EQ(threadstreamqueue_getcount(q), 3);
    for (threadstream *item : items) {
        threadstream *got = threadstreamqueue_getitem(q);
        EXPECT_EQ(got, item);
        // A dequeued stream has its link cleared.
        EXPECT_EQ(got->next, nullptr);
    }
    EXPECT_EQ(threadstreamqueue_getcount(q), 0);
    EXPECT_EQ(threadstreamqueue_getitem(q), nullptr);

    // Freeing a queue recycles what it still holds.
    for (threadstream *item : items) threadstreamqueue_putitem(q, item);
    // Freeing the queue returns its streams to the pool in queue order, so the last one queued,
    // items[2], is the first allocated afterwards.
    threadstreamqueue_free(q);
    threadstream *top = threadstream_allocate();
    EXPECT_EQ(top, items[2]);
    threadstream_free(top);
    // A null queue counts 0.
    EXPECT_EQ(threadstreamqueue_getcount(nullptr), 0);
}

// One producer, one consumer, both using the pool: every stream arrives once, in order,
// with its contents intact.
TEST_F(Threadstream, QueueAndPoolAcrossThreads) {
    // The consumer frees each stream into the pool while the producer allocates from it, so the
    // pool is shared by both threads.
    threadstreamqueue *q = threadstreamqueue_allocate();
    constexpr int kCount = 20000;
    std::thread producer([q] {
        for (int i = 0; i < kCount; ++i) {
            threadstream *s = threadstream_allocate();
            threadstream_pack_int(s, i);
            threadstream_pack_string(s, "payload");
            threadstreamqueue_putitem(q, s);
        }
    });
    int expected = 0;
    while (expected < kCount) {
        // The consumer polls the count and yields while the queue is empty instead of blocking.
        if (threadstreamqueue_getcount(q) == 0) {
            std::this_thread::yield();
            continue;
        }
        threadstream *s = threadstreamqueue_getitem(q);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(threadstream_unpack_int(s), expected);
        ASSERT_STREQ(threadstream_unpack_string(s, nullptr), "payload");
        threadstream_free(s);
        ++expected;
    }
    // The producer is joined before the final count is checked.
    producer.join();
    EXPECT_EQ(threadstreamqueue_getcount(q), 0);
    threadstreamqueue_free(q);
}

}  // namespace
