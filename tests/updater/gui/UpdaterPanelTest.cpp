#include "tests/updater/gui/support/GuiTestSupport.h"

#include "updater/UpdaterPanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvel::Testing
{
namespace
{
class UpdaterPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel = std::make_unique<Updater::UpdaterPanel>(
            "main", [this] { ++launchClicks; }, [this] { ++quitClicks; });
        panel->setVisible(true);
    }

    // What a mouse click at (x, y) of the panel would reach.
    juce::Component* ClickTarget(int x, int y) { return panel->getComponentAt(x, y); }

    int launchClicks = 0;
    int quitClicks = 0;
    std::unique_ptr<Updater::UpdaterPanel> panel;
};

TEST_F(UpdaterPanelTest, LaysOutTheChildrenAt500By120)
{
    panel->setBounds(0, 0, 500, 120);
    EXPECT_EQ(panel->messageLabel.getBounds(), juce::Rectangle<int>(0, 0, 500, 60));
    EXPECT_EQ(panel->progressBar.getBounds(), juce::Rectangle<int>(25, 55, 450, 40));
    // The buttons are centred at a quarter and three quarters of the width: 70 + 55 is 125 and 320
    // + 55 is 375. Buttons and bar both end 25 pixels above the bottom edge, at 95.
    EXPECT_EQ(panel->launchInstallerButton.getBounds(), juce::Rectangle<int>(70, 65, 110, 30));
    EXPECT_EQ(panel->quitButton.getBounds(), juce::Rectangle<int>(320, 65, 110, 30));
    EXPECT_FLOAT_EQ(panel->messageLabel.getFont().getHeight(), 20.0f);
    EXPECT_FALSE(panel->messageLabel.getFont().isBold());
}

TEST_F(UpdaterPanelTest, ShallowPanelGivesTheBarHalfItsHeight)
{
    panel->setBounds(0, 0, 300, 60);
    EXPECT_EQ(panel->messageLabel.getBounds(), juce::Rectangle<int>(0, 0, 300, 30));
    // Half of the height 60 is 30, which is less than the usual bar height of 40, so the bar takes
    // 30. Its margins of 25 at the sides and below stay the same.
    EXPECT_EQ(panel->progressBar.getBounds(), juce::Rectangle<int>(25, 5, 250, 30));
    EXPECT_EQ(panel->launchInstallerButton.getBounds(), juce::Rectangle<int>(20, 5, 110, 30));
    EXPECT_EQ(panel->quitButton.getBounds(), juce::Rectangle<int>(170, 5, 110, 30));
}

TEST_F(UpdaterPanelTest, StartsWithAnEmptyCentredMessageAndTheBar)
{
    EXPECT_EQ(panel->getName(), "main");
    EXPECT_EQ(panel->messageLabel.getName(), "message");
    EXPECT_TRUE(panel->messageLabel.getText().isEmpty());
    EXPECT_EQ(panel->messageLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_DOUBLE_EQ(panel->progress, 0.0);
    EXPECT_TRUE(panel->messageLabel.isVisible());
    EXPECT_TRUE(panel->progressBar.isVisible());
    EXPECT_EQ(panel->launchInstallerButton.getButtonText(), "Launch Installer");
    EXPECT_EQ(panel->quitButton.getButtonText(), "Quit");
    for (juce::TextButton* button : {&panel->launchInstallerButton, &panel->quitButton})
    {
        EXPECT_EQ(button->getParentComponent(), panel.get());
        EXPECT_EQ(button->findColour(juce::TextButton::buttonColourId), juce::Colour(0xff47464d));
        EXPECT_EQ(button->findColour(juce::TextButton::textColourOffId), juce::Colours::white);
        EXPECT_EQ(button->findColour(juce::TextButton::textColourOnId), juce::Colours::white);
    }
}

TEST_F(UpdaterPanelTest, ButtonsAreHiddenAndUnreachableBeforeShowButtons)
{
    panel->setBounds(0, 0, 500, 120);
    EXPECT_FALSE(panel->launchInstallerButton.isVisible());
    EXPECT_FALSE(panel->quitButton.isVisible());
    // (125, 80) and (375, 80) are the centres of the two buttons, and both lie within the bar.
    // While the buttons are hidden, the bar takes the click.
    EXPECT_EQ(ClickTarget(125, 80), &panel->progressBar);
    EXPECT_EQ(ClickTarget(375, 80), &panel->progressBar);

    panel->ShowButtons();
    EXPECT_FALSE(panel->progressBar.isVisible());
    EXPECT_EQ(ClickTarget(125, 80), &panel->launchInstallerButton);
    EXPECT_EQ(ClickTarget(375, 80), &panel->quitButton);

    // A second call must change nothing: it is no toggle that brings the bar back.
    panel->ShowButtons();
    EXPECT_FALSE(panel->progressBar.isVisible());
    EXPECT_TRUE(panel->launchInstallerButton.isVisible());
    EXPECT_TRUE(panel->quitButton.isVisible());
}

TEST_F(UpdaterPanelTest, EachButtonRunsItsOwnAction)
{
    panel->ShowButtons();
    // Calls the listener method directly and so tests the choice of the action apart from any
    // mouse handling.
    panel->buttonClicked(&panel->launchInstallerButton);
    EXPECT_EQ(launchClicks, 1);
    EXPECT_EQ(quitClicks, 0);
    panel->buttonClicked(&panel->quitButton);
    EXPECT_EQ(launchClicks, 1);
    EXPECT_EQ(quitClicks, 1);
    // A null button matches neither of the two, so no action may run.
    panel->buttonClicked(nullptr);
    EXPECT_EQ(launchClicks + quitClicks, 2);
}

TEST_F(UpdaterPanelTest, ButtonWithoutActionDoesNothing)
{
    Updater::UpdaterPanel bare("main", nullptr, {});
    bare.ShowButtons();
    bare.buttonClicked(&bare.launchInstallerButton);
    bare.buttonClicked(&bare.quitButton);
}

TEST_F(UpdaterPanelTest, SetMessageShowsUtf8TextAtOnce)
{
    panel->SetMessage("Update failed.");
    EXPECT_EQ(panel->messageLabel.getText(), "Update failed.");
    // The two bytes c3 a0 are one letter in UTF-8. Read byte by byte they would turn into two
    // wrong characters.
    panel->SetMessage("Mise \xc3\xa0 jour");
    EXPECT_EQ(panel->messageLabel.getText(), juce::String::fromUTF8("Mise \xc3\xa0 jour"));
}

// A real click through JUCE's mouse handling of a window on the desktop.
class UpdaterPanelOnScreenTest : public UpdaterPanelTest
{
protected:
    void SetUp() override
    {
        UpdaterPanelTest::SetUp();
        window = std::make_unique<juce::DocumentWindow>("panel", juce::Colours::lightgrey,
                                                        juce::DocumentWindow::closeButton, true);
        window->setUsingNativeTitleBar(false);
        // The size is set before the panel goes into the window, because the window then adapts to
        // its content.
        panel->setBounds(0, 0, 500, 120);
        // The window does not own the panel, which stays with the fixture's unique_ptr and would
        // otherwise be deleted twice.
        window->setContentNonOwned(panel.get(), true);
        window->setTopLeftPosition(50, 50);
        window->setVisible(true);
        PumpUntil([this] { return window->isShowing(); }, 2000);
    }

    void TearDown() override
    {
        // The panel is taken out first, so the window does not refer to it while being destroyed.
        window->clearContentComponent();
        window.reset();
    }

    void Click(juce::Point<int> inPanel)
    {
        juce::ComponentPeer* peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        // Mouse events are given in the window's coordinates, and the panel is shifted within it
        // by title bar and border.
        const juce::Point<float> at =
            window->getLocalPoint(panel.get(), inPanel).toFloat();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const juce::int64 now = juce::Time::currentTimeMillis();
        // A click takes three events with rising times: the pointer arrives without a button, the
        // left button goes down, and it is released at the same place.
        peer->handleMouseEvent(mouse, at, {}, 0.0f, 0.0f, now);
        peer->handleMouseEvent(mouse, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f,
                               now + 1);
        peer->handleMouseEvent(mouse, at, {}, 0.0f, 0.0f, now + 2);
        // The condition never holds, so this runs the message loop for the full 100 ms and lets
        // queued events arrive.
        PumpUntil([] { return false; }, 100);
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(UpdaterPanelOnScreenTest, ClicksReachTheButtonsOnlyAfterShowButtons)
{
    Click({125, 80});
    Click({375, 80});
    EXPECT_EQ(launchClicks, 0);
    EXPECT_EQ(quitClicks, 0);

    panel->ShowButtons();
    Click({125, 80});
    EXPECT_EQ(launchClicks, 1);
    EXPECT_EQ(quitClicks, 0);
    Click({375, 80});
    EXPECT_EQ(quitClicks, 1);
}

TEST_F(UpdaterPanelOnScreenTest, ProgressBarFollowsTheProgressValue)
{
    const auto barSnapshot = [this] {
        return panel->createComponentSnapshot(panel->progressBar.getBounds(), true, 1.0f);
    };
    const juce::Colour blue(0xff00bcfa);
    const auto blueWidth = [&](const juce::Image& image) {
        return BoxOf(image, {0, 0, image.getWidth(), 1},
                     [&](juce::Colour p) { return SameColour(p, blue); })
            .Width();
    };

    panel->ShowProgress(0.5);
    // The repaint goes out with the next round of the message loop.
    PumpUntil([&] { return blueWidth(barSnapshot()) == 225; }, 3000);
    EXPECT_EQ(blueWidth(barSnapshot()), 225);

    panel->ShowProgress(-1.0);
    PumpUntil([&] { return blueWidth(barSnapshot()) <= 0; }, 3000);
    const juce::Image empty = barSnapshot();
    const juce::Colour background = panel->progressBar.findColour(juce::ProgressBar::backgroundColourId);
    EXPECT_EQ(CountPixels(empty, empty.getBounds(),
                          [&](juce::Colour p) { return !SameColour(p, background); }),
              0);
}
} // namespace
} // namespace Quorvel::Testing
