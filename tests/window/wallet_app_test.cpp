// The wallet's frame cycle without a window: a Dear ImGui context with no renderer,
// a clock the test moves by hand and a clipboard that records what it is given.
#include "wallet_app.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "layout.h"
#include "ledger/storage.h"
#include "test_dirs.h"

// Allocation failure on demand, for the memory failures: while g_allocations_left
// is not negative, that many more allocations succeed and every one after them
// throws std::bad_alloc, or only the next one when g_fail_only_one is set.
long g_allocations_left = -1;
bool g_fail_only_one = false;
bool g_allocation_failed = false;
long g_allocations_made = 0;

void* operator new(std::size_t n) {
    if (g_allocations_left == 0) {
        g_allocation_failed = true;
        if (g_fail_only_one) g_allocations_left = -1;
        throw std::bad_alloc();
    }
    if (g_allocations_left > 0) --g_allocations_left;
    ++g_allocations_made;
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not take the free for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace morvo {
namespace {

using namespace std::chrono_literals;

const std::string OTHER = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

WalletView hand_made_view() {
    WalletView v;
    v.address_hex = "3f9a0c1e5b7d2468ace013579bdf02468ace13579bdf02468ace13579bdf0246";
    v.spendable_text = "1234.50000000";
    v.locked_text = "40.00000000";
    v.pot_text = "12.75000000";
    v.part_text = "3.18750000";
    v.seeds = {{"25.00000000", 10800}};
    v.outgoing = {{"2.50000000", OTHER}};
    v.height = 1234;
    v.own_shares = 1234;
    v.total_shares = 10000;
    v.blocks_left = 206;
    v.seed_count = 1;
    return v;
}

// Runs `morvo` in the current directory; false when the tool is not built.
bool morvo_tool(const std::string& args) {
#ifdef MORVO_TOOL
    if (!std::filesystem::exists(MORVO_TOOL)) return false;
    const std::string command = std::string("'") + MORVO_TOOL + "' " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
#else
    (void)args;
    return false;
#endif
}

class FrameCycle : public test::InTempDir {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(1180, 840);
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        // Keyboard navigation wants every key mapped, as a platform backend would.
        for (int key = 0; key < ImGuiKey_COUNT; ++key) ImGui::GetIO().KeyMap[key] = key;
    }
    void TearDown() override {
        app_.reset();
        ImGui::DestroyContext();
    }

    // The start-up routine on this test's directory, with the test's clock and clipboard.
    WalletApp& start() {
        app_.emplace(start_up(*ImGui::GetCurrentContext(), 1.0f));
        hook();
        return *app_;
    }
    // A WalletApp with the given key and view that will not refresh by itself.
    WalletApp& start_with(Result<WalletKey> key, Result<WalletView> view) {
        start();
        app_.emplace(dane(), std::move(key), std::move(view), clock_ + 1000h);
        hook();
        return *app_;
    }
    void hook() {
        app_->now = [this] { return clock_; };
        app_->copy_text = [this](const std::string& text) { copied_.push_back(text); };
        app_->request_frame = [this] { ++frames_requested_; };
    }

    void frame() {
        ImGui::NewFrame();
        app_->update(*ImGui::GetCurrentContext());
        ImGui::Render();
    }
    // Pointer over the button, pressed for one frame, released in the next.
    void click(std::string_view button) {
        frame();
        const ImRect r = ui::button_rect(button);
        ASSERT_GT(r.GetWidth(), 0) << button << " was never drawn";
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = r.GetCenter();
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    std::optional<WalletApp> app_;
    Clock::time_point clock_{std::chrono::hours(100)};
    std::vector<std::string> copied_;
    int frames_requested_ = 0;
};

TEST_F(FrameCycle, WithoutAKeyTheScreenShowsTheKeyErrorAndTouchesNothing) {
    WalletApp& app = start();
    ASSERT_FALSE(app.key.has_value());
    ASSERT_FALSE(app.view.has_value());
    EXPECT_EQ(app.view.error(), app.key.error());
    clock_ += 5s;
    frame();
    EXPECT_FALSE(app.view.has_value());
    EXPECT_FALSE(std::filesystem::exists(dane()));  // refresh looks at the key first
}

TEST_F(FrameCycle, RefreshRunsOnceAWholeSecondHasPassed) {
    WalletApp& app = start_with(fail("no key yet. Run: morvo init"), fail("stale"));
    app.last_refresh = clock_;
    clock_ += 999ms;
    frame();
    EXPECT_EQ(app.view.error(), "stale");
    clock_ += 1ms;
    frame();
    EXPECT_EQ(app.view.error(), "no key yet. Run: morvo init");
    EXPECT_EQ(app.last_refresh, clock_);
}

TEST_F(FrameCycle, CopyPutsTheAddressOutAndShowsCopiedForOnePointFourSeconds) {
    WalletApp& app = start_with(fail("no key"), hand_made_view());
    frame();
    const float idle_width = ui::button_rect("##copy").GetWidth();
    click("##copy");
    ASSERT_EQ(copied_, std::vector<std::string>{hand_made_view().address_hex});
    ASSERT_EQ(app.copied_at, clock_);
    frame();
    EXPECT_LT(ui::button_rect("##copy").GetWidth(), idle_width);  // "Copied" is shorter
    clock_ += 1399ms;
    frame();
    EXPECT_LT(ui::button_rect("##copy").GetWidth(), idle_width);
    clock_ += 1ms;
    frame();
    EXPECT_EQ(ui::button_rect("##copy").GetWidth(), idle_width);
}

TEST_F(FrameCycle, AnActionAsksForTheNextFrameAtOnce) {
    WalletApp& app = start_with(fail("no key yet. Run: morvo init"), hand_made_view());
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(frames_requested_, 0);  // idle frames wait for input or the interval
    click("##copy");
    EXPECT_EQ(frames_requested_, 1);  // "Copied" shows in the next frame
    app.recipient_text = OTHER;
    app.amount_text = "2.5";
    click("##send");
    EXPECT_EQ(app.message, "no key yet. Run: morvo init");
    EXPECT_EQ(frames_requested_, 2);  // and so does the message
}

TEST_F(FrameCycle, CopyClickWithAnErrorViewDoesNothing) {
    WalletApp& app = start_with(fail("no key"), hand_made_view());
    frame();
    const ImRect where = ui::button_rect("##copy");
    app.view = fail("no chain yet. Run: morvo init");
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = where.GetCenter();
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_TRUE(copied_.empty());
    EXPECT_FALSE(app.copied_at.has_value());
}

TEST_F(FrameCycle, SendWithoutAKeyOnlySetsTheMessage) {
    WalletApp& app = start_with(fail("no key yet. Run: morvo init"), hand_made_view());
    app.recipient_text = OTHER;
    app.amount_text = "2.5";
    click("##send");
    EXPECT_EQ(app.message, "no key yet. Run: morvo init");
    EXPECT_EQ(app.amount_text, "2.5");
    EXPECT_EQ(app.recipient_text, OTHER);
    EXPECT_EQ(app.view, Result<WalletView>(hand_made_view()));
    EXPECT_FALSE(std::filesystem::exists(dane()));
}

TEST_F(FrameCycle, SendIsIgnoredUntilBothFieldsHoldSomething) {
    WalletApp& app = start_with(fail("no key yet. Run: morvo init"), hand_made_view());
    app.recipient_text = "   ";
    app.amount_text = "2.5";
    click("##send");
    EXPECT_EQ(app.message, "");
}

TEST_F(FrameCycle, TheLayoutFollowsTheWidth) {
    start_with(fail("no key"), hand_made_view());
    frame();
    // Two columns: the card, and so the send button, sits in the right part.
    EXPECT_GT(ui::button_rect("##send").Min.x, 1180 / 2);
    ImGui::GetIO().DisplaySize = ImVec2(880, 700);
    frame();
    frame();
    EXPECT_LT(ui::button_rect("##send").Min.x, 100);  // stacked: under the balance panel
}

TEST_F(FrameCycle, SizesAreLogicalPointsScaledByTheDisplay) {
    start_with(fail("no key"), hand_made_view());
    frame();
    const ImRect at_one = ui::button_rect("##send");
    EXPECT_FLOAT_EQ(at_one.GetHeight(), 46);

    app_.reset();
    app_.emplace(start_up(*ImGui::GetCurrentContext(), 2.0f));
    app_->view = hand_made_view();
    app_->last_refresh = clock_ + 1000h;
    hook();
    ImGui::GetIO().DisplaySize = ImVec2(2360, 1680);
    frame();
    frame();
    const ImRect at_two = ui::button_rect("##send");
    EXPECT_FLOAT_EQ(at_two.GetHeight(), 92);
    EXPECT_NEAR(at_two.Min.x, 2 * at_one.Min.x, 2);  // the same two-column page, twice the size
    EXPECT_NEAR(at_two.GetWidth(), 2 * at_one.GetWidth(), 2);
}

// Texts from outside (the state file's and the system's error texts, pasted field
// contents) can be of any length. Each draw list of Dear ImGui holds at most 65,535
// vertices, four per letter drawn, and running past that ends the program: what is
// drawn of such a text stays within it, whether the page shows its start or has been
// scrolled to its end.
TEST_F(FrameCycle, TextsOfAnyLengthAreDrawnWithinTheDrawLists) {
    // One word of 300,000 letters, and words of Polish and Cyrillic letters with spaces.
    const std::string one_word = "invalid type: string \"" + std::string(300'000, 'x') + "\", expected u64";
    std::string words;
    while (words.size() < 300'000) words += "zażółć gęślą jaźń Съешь же ещё этих ";
    struct Case {
        const char* what;
        std::function<void(WalletApp&, const std::string&)> set;
    };
    const Case cases[] = {
        {"error screen", [](WalletApp& app, const std::string& t) { app.view = fail(t); }},
        {"status line", [](WalletApp& app, const std::string& t) { app.message = t; }},
        {"recipient field", [](WalletApp& app, const std::string& t) { app.recipient_text = t; }},
        {"amount field", [](WalletApp& app, const std::string& t) { app.amount_text = t; }},
    };
    for (const Case& c : cases) {
        for (const std::string* text : std::initializer_list<const std::string*>{&one_word, &words}) {
            SCOPED_TRACE(std::string(c.what) + ", " + text->substr(0, 12));
            WalletApp& app = start_with(fail("no key"), hand_made_view());
            c.set(app, *text);
            ImGuiIO& io = ImGui::GetIO();
            for (const float wheel : {0.0f, -1e6f, 0.0f}) {  // the page's start, then its end
                io.MousePos = ImVec2(590, 420);
                io.MouseWheel = wheel;
                frame();
                const ImDrawData* drawn = ImGui::GetDrawData();
                ASSERT_NE(drawn, nullptr);
                int most = 0;
                for (int i = 0; i < drawn->CmdListsCount; ++i) most = std::max(most, drawn->CmdLists[i]->VtxBuffer.Size);
                EXPECT_LT(most, 1 << 15) << "vertices in one draw list";
            }
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        }
    }
}

class FrameCycleOnAChain : public FrameCycle {
protected:
    void SetUp() override {
        FrameCycle::SetUp();
        if (!morvo_tool("init") || !morvo_tool("block 5")) GTEST_SKIP() << "the node tool is not built";
    }
};

TEST_F(FrameCycleOnAChain, SendQueuesEmptiesTheAmountKeepsTheRecipientAndRefreshesAtOnce) {
    WalletApp& app = start();
    ASSERT_TRUE(app.view.has_value()) << app.view.error();
    ASSERT_TRUE(app.view->outgoing.empty());
    clock_ += 300ms;  // no refresh due: the send's own refresh is what shows the transfer
    app.recipient_text = OTHER;
    app.amount_text = " 2.5 ";
    click("##send");
    EXPECT_EQ(app.message, "2.50000000 queued. It enters with the next block.");
    EXPECT_EQ(app.amount_text, "");
    EXPECT_EQ(app.recipient_text, OTHER);
    ASSERT_TRUE(app.view.has_value()) << app.view.error();
    ASSERT_EQ(app.view->outgoing.size(), 1u);
    EXPECT_EQ(app.view->outgoing[0], (PendingLine{"2.50000000", OTHER}));
    EXPECT_EQ(app.last_refresh, clock_);
}

TEST_F(FrameCycleOnAChain, SendWithABadAmountOnlySetsTheMessage) {
    WalletApp& app = start();
    ASSERT_TRUE(app.view.has_value()) << app.view.error();
    const std::string before = test::read_file(dane() / "stan.json");
    app.recipient_text = OTHER;
    app.amount_text = "abc";
    click("##send");
    EXPECT_FALSE(app.message.empty());
    EXPECT_EQ(app.message.find("queued"), std::string::npos);
    EXPECT_EQ(app.amount_text, "abc");
    EXPECT_EQ(test::read_file(dane() / "stan.json"), before);
}

// Memory that runs out at any point of a send never ends the program: up to the
// save the status line says so and nothing is queued; after it the transfer is
// queued and the status line says that. The next send goes through either way.
TEST_F(FrameCycleOnAChain, SendOutOfMemorySaysWhatItDid) {
    WalletApp& app = start();
    ASSERT_TRUE(app.view.has_value()) << app.view.error();
    const std::string before = test::read_file(dane() / "stan.json");
    const auto pending = [] {
        auto s = load_state_locked(dane());
        return s ? s->oczekujace.size() : std::size_t{999};
    };
    int failed_before = 0, failed_after = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        test::write_file(dane() / "stan.json", before);
        app.recipient_text = OTHER;
        app.amount_text = "1.5";
        app.message.clear();
        g_allocation_failed = false;
        g_allocations_left = n;
        app.send();
        g_allocations_left = -1;
        if (!g_allocation_failed) break;  // the whole send fitted in n allocations
        if (pending() == 0) {
            ++failed_before;
            EXPECT_EQ(app.message, OUT_OF_MEMORY);
            EXPECT_EQ(app.amount_text, "1.5");
            EXPECT_EQ(test::read_file(dane() / "stan.json"), before);
        } else {
            ++failed_after;
            EXPECT_EQ(pending(), 1u);
            EXPECT_EQ(app.message, "1.50000000 queued. It enters with the next block.");
            EXPECT_EQ(app.amount_text, "");
        }
        app.amount_text = "1.5";
        app.send();
        EXPECT_EQ(app.message, "1.50000000 queued. It enters with the next block.");
    }
    EXPECT_GT(failed_before, 0);
    EXPECT_GT(failed_after, 0) << "no failure came after the save";
    std::printf("memory ran out %d times before the save, %d times after it\n", failed_before, failed_after);
}

// Memory that runs out in the key's load, in a refresh or in the frame's copy of the
// view never ends the program: the screen shows the out-of-memory text in place of
// the figures, and the next refresh that finds the memory brings them back.
TEST_F(FrameCycleOnAChain, OutOfMemoryInTheLoadsIsShownInPlaceOfTheFigures) {
    WalletApp& app = start();
    ASSERT_TRUE(app.view.has_value()) << app.view.error();
    const Result<WalletView> figures = app.view;

    // The key's load and a refresh, each out of memory from every allocation in turn on.
    const auto sweep = [&](const char* what, auto load) {
        int failed = 0;
        for (long n = 0;; ++n) {
            SCOPED_TRACE(std::string(what) + ", allocation " + std::to_string(n));
            g_allocation_failed = false;
            g_allocations_left = n;
            const auto loaded = load();
            g_allocations_left = -1;
            if (!g_allocation_failed) {
                EXPECT_TRUE(loaded.has_value());
                break;
            }
            ++failed;
            ASSERT_FALSE(loaded.has_value());
            EXPECT_EQ(loaded.error(), OUT_OF_MEMORY);
        }
        EXPECT_GT(failed, 0) << what << " asked for no memory";
    };
    sweep("key", [] { return load_key(dane()); });
    sweep("refresh", [&] { return refresh_view(dane(), app.key); });

    // A refresh in the frame cycle that runs out of memory at each of its allocations.
    const long made = g_allocations_made;
    ASSERT_TRUE(refresh_view(dane(), app.key).has_value());
    const long per_refresh = g_allocations_made - made;
    ASSERT_GT(per_refresh, 0);
    for (long n = 0; n < per_refresh; ++n) {
        SCOPED_TRACE("frame refresh, allocation " + std::to_string(n));
        clock_ += 1s;
        g_allocation_failed = false;
        g_fail_only_one = true;
        g_allocations_left = n;
        frame();
        g_allocations_left = -1;
        g_fail_only_one = false;
        ASSERT_TRUE(g_allocation_failed);
        EXPECT_EQ(app.view, Result<WalletView>(fail(OUT_OF_MEMORY)));
        clock_ += 1s;
        frame();
        EXPECT_EQ(app.view, figures);
    }
    // The frame's copy of the view: no refresh is due, so it asks first.
    g_allocation_failed = false;
    g_fail_only_one = true;
    g_allocations_left = 0;
    frame();
    g_allocations_left = -1;
    g_fail_only_one = false;
    EXPECT_TRUE(g_allocation_failed);
    EXPECT_EQ(app.view, figures);
}

// The frame cycle's times.
TEST(Timing, CopiedShowsForUnderOnePointFourSeconds) {
    using namespace std::chrono;
    const Clock::time_point t0{seconds(100)};
    EXPECT_FALSE(copied_recently(std::nullopt, t0));
    EXPECT_TRUE(copied_recently(t0, t0));
    EXPECT_TRUE(copied_recently(t0, t0 + seconds(1) + nanoseconds(399'999'999)));
    EXPECT_FALSE(copied_recently(t0, t0 + seconds(1) + nanoseconds(400'000'000)));
    EXPECT_FALSE(copied_recently(t0, t0 + seconds(5)));
    EXPECT_TRUE(copied_recently(t0, t0 - seconds(3)));  // clock went back: no time has passed
    // A second copy 1 s later keeps it on until 1.4 s after that one.
    const Clock::time_point t1 = t0 + seconds(1);
    EXPECT_TRUE(copied_recently(t1, t0 + milliseconds(2300)));
    EXPECT_FALSE(copied_recently(t1, t0 + milliseconds(2400)));
}

TEST(Timing, RefreshAfterAWholeSecond) {
    using namespace std::chrono;
    const Clock::time_point t0{seconds(100)};
    EXPECT_FALSE(refresh_due(t0, t0));
    EXPECT_FALSE(refresh_due(t0, t0 + milliseconds(999)));
    EXPECT_TRUE(refresh_due(t0, t0 + seconds(1)));
    EXPECT_FALSE(refresh_due(t0, t0 - seconds(10)));  // clock went back: counts as zero
}

TEST(Timing, TheIdleWaitIsWhatRemainsOfTheFrameInterval) {
    using namespace std::chrono;
    const Clock::time_point began{seconds(100)};
    const struct {
        Clock::duration since_frame_began;
        Clock::duration wait;
    } cases[] = {
        {milliseconds(0), milliseconds(250)},     // a frame that took no time
        {milliseconds(30), milliseconds(220)},    // a 30 ms frame: the next begins 250 ms after it began
        {microseconds(249'999), microseconds(1)},
        {milliseconds(250), milliseconds(0)},     // a frame as long as the interval: no wait
        {milliseconds(400), milliseconds(0)},     // a longer one: no wait, never a negative one
        {-seconds(3), milliseconds(250)},         // clock went back: no time has passed
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_wait(began, began + c.since_frame_began), c.wait)
            << duration_cast<microseconds>(c.since_frame_began).count() << " us";
}

}  // namespace
}  // namespace morvo
