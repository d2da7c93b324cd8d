/*
 * Runs the studio window for real and checks it through the pixels it draws, the layout it reports
 * and the answers of its input handlers. The window tests open their own game on the car screen,
 * set its state directly (switches, focus, scroll, modes) and then run a frame before reading
 * pixels, because a pixel shows the last frame drawn and not the state just set. World points are
 * projected with the studio camera to find the pixel to read, so the camera must be at rest first.
 * Without a display the window tests skip; the viewer presets at the end need no window.
 */
#include "editor/shell/ControlIds.h"
#include "framework/math/Vector4.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kitmoor::testing {
namespace {

constexpr Color Clear{23, 23, 41};
// Compared for exact equality, so the sampled points have to lie inside flat areas, clear of text
// and blended edges. Cyan stands for the chosen lighting option, the frame of the focused section
// and the accent of section 2; yellow for the other accents and the opacity knob.
constexpr Color Cyan{0x39, 0xD9, 0xEE};
constexpr Color Yellow{0xFF, 0xD8, 0x3D};

int Distance(Color a, Color b)
{
    // The largest difference of a single channel, not a sum. Clear against Cyan gives max(|23 -
    // 57|, |23 - 217|, |41 - 238|) = 197, so a limit of 24 means that no channel is off by more
    // than 24.
    return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
}

class StudioWindowTest : public EditorGameTest {
protected:
    // The car screen of the shipped catalog's first car, drawn once.
    std::unique_ptr<CatalogEditorGame> OpenStudio()
    {
        // Declared outside the try so that only an IoError from building the game turns into a
        // null result; an error in the frames below still fails the test.
        std::unique_ptr<CatalogEditorGame> game;
        try {
            game = std::make_unique<CatalogEditorGame>(Start(true), clock_, std::nullopt);
        } catch (const IoError&) {
            return nullptr;
        }
        // A test window often lacks the focus, and the game loop would otherwise sleep between its
        // frames.
        game->InactiveSleepTime(TimeSpan::Zero);
        KeepScenariosOut(*game);
        game->RunOneFrame();
        // The first frame has to run before the home screen is turned off. The model is then
        // rebuilt and one more frame drawn, so that the first pixel a test reads already belongs
        // to the car screen.
        game->Modes().catalogHomeOn = false;
        game->RebuildModel();
        Frames(*game, 1);
        return game;
    }

    // A logical position of the 1280 x 800 layout, in the interface target's pixels.
    static Color LogicalPixel(const CatalogEditorGame& game, int x, int y)
    {
        // Maps a one-pixel logical rectangle and reads its top left corner. With a scaled
        // interface one logical pixel covers several target pixels, and the rest of them are not
        // looked at.
        const Rectangle r = game.Context().surface->UiRect({x, y, 1, 1});
        return UiPixel(game, r.X, r.Y);
    }

    // Where a world point lands in the studio's viewport, in logical pixels.
    static Point Project(const CatalogEditorGame& game, Vector3 point)
    {
        const StudioCamera::ViewMatrices m = game.Studio().camera.Matrices();
        // Vectors are rows here, so the view comes before the projection. Dividing by W gives -1
        // to 1 on both axes, with Y pointing up, hence the flip for screen rows: Y/W = 0.5 gives
        // (1 - 0.5) / 2 * 800 = 200, and X/W = 0 gives column 457 of 914. The point must lie in
        // front of the camera.
        const Vector4 clip = Vector4::Transform(point, m.View * m.Projection);
        const float x = (clip.X / clip.W + 1.0f) / 2.0f * 914.0f;
        const float y = (1.0f - clip.Y / clip.W) / 2.0f * 800.0f;
        return {static_cast<int>(x), static_cast<int>(y)};
    }

    static void Switches(CatalogEditorGame& game, bool body, bool wheels, bool guides, bool through)
    {
        // Sets the four switches together so that a test does not depend on their starting values.
        // The collider has a switch of its own, which this leaves alone, and nothing is redrawn
        // until the next frame.
        StudioState& s = game.Studio();
        s.showBody = body;
        s.showWheels = wheels;
        s.showGuides = guides;
        s.guidesThrough = through;
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself. It also declares the game in the test's scope, which keeps the window
// open until the test ends.
#define STUDIO_OR_SKIP(game)                                                                                     \
    auto game = OpenStudio();                                                                                    \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(StudioWindowTest, WithEverySwitchOffOnlyTheGridShowsWhereTheBodyIs)
{
    STUDIO_OR_SKIP(game);
    // Current and target are set to the same value, so the zoom has nothing left to ease. The
    // point is projected once, before the frames, and a moving camera would leave it off the body.
    game->Studio().camera.Zoom = {1.0f, 1.0f};
    const BoundingBox body = game->Context().previewRenderer->MeshBounds("body");
    // The centre of the painted lower body, below the see-through windows.
    const Vector3 middle = (body.Min + body.Max) * 0.5f;
    // Takes the height 30% of the way up the box: a body from 0 to 1.5 would be sampled at 0.45. X
    // and Z stay at the middle.
    const Point centre = Project(*game, {middle.X, body.Min.Y + 0.3f * (body.Max.Y - body.Min.Y), middle.Z});
    // Stops here if the point falls outside the viewport, where the pixels read below would say
    // nothing about the body.
    ASSERT_TRUE(Rectangle(0, 0, 914, 800).Contains(centre));

    Switches(*game, false, false, false, false);
    // Switched off separately, since the collider would otherwise be drawn over the same point.
    game->ColliderSwitch() = false;
    Frames(*game, 1);
    const Color empty = LogicalPixel(*game, centre.X, centre.Y);
    // The tolerance leaves room for a grid line crossing the point. The same 24 is used as the
    // lower limit once the body is shown, so the two results cannot overlap.
    EXPECT_LE(Distance(empty, Clear), 24) << int(empty.R) << "," << int(empty.G) << "," << int(empty.B);

    Switches(*game, true, false, false, false);
    Frames(*game, 1);
    const Color shown = LogicalPixel(*game, centre.X, centre.Y);
    EXPECT_GT(Distance(shown, Clear), 24) << int(shown.R) << "," << int(shown.G) << "," << int(shown.B);
}

TEST_F(StudioWindowTest, InTheFrontViewTheAxleShowsThroughTheBodyOnlyWithGuidesThrough)
{
    STUDIO_OR_SKIP(game);
    // The preset comes before the projection, as the axle's place on screen depends on the view.
    game->ViewPreset(StudioCamera::FrontPreset);
    const AxleCalibration front = game->Context().previewRenderer->Data().Front;
    const Point at = Project(*game, {0.0f, front.Height, front.Z});
    // The most axle-like pixel in a short column, so that the line's exact row does not matter.
    const auto yellowness = [&] {
        int best = -1000;
        for (int dy = -3; dy <= 3; ++dy) {
            const Color p = LogicalPixel(*game, at.X, at.Y + dy);
            // Red plus green minus twice blue: Yellow scores 255 + 216 - 122 = 349, any grey
            // scores 0 and Cyan scores -202. The starting -1000 is below the lowest possible
            // score, -510.
            best = std::max(best, p.R + p.G - 2 * p.B);
        }
        return best;
    };
    Switches(*game, true, false, false, false);
    Frames(*game, 1);
    // The baseline is read from the body's own paint, so the limits below hold whatever colour the
    // car has.
    const int bodyOnly = yellowness();
    Switches(*game, true, false, true, true);
    Frames(*game, 1);
    const int through = yellowness();
    // Guides stay on and just the see-through switch goes off, which shows that the body hides the
    // axle rather than that the axle was not drawn.
    Switches(*game, true, false, true, false);
    Frames(*game, 1);
    const int hidden = yellowness();
    // Seen through the body, the axle must add more than 20 to the score; hidden, it may move it
    // by 6 at most.
    EXPECT_GT(through, bodyOnly + 20);
    EXPECT_LE(std::abs(hidden - bodyOnly), 6);
}

TEST_F(StudioWindowTest, TheOpacityKnobSitsAtItsShareOfTheTrack)
{
    STUDIO_OR_SKIP(game);
    for (const float opacity : {0.15f, 1.0f}) {
        // SetOpacity takes a pointer column, not an opacity. The track starts at 328 and spans
        // 123, so 0.15 is asked for at 346.45 and 1.0 at 451.
        game->SetOpacity(328.0f + 123.0f * opacity);
        ASSERT_NEAR(game->Opacity(), opacity, 1e-5f);
        Frames(*game, 1);
        // The knob travels 115 and not the 123 of the pointer range, and its column is truncated:
        // 0.15 gives 328 + 17 = 345, and 1.0 gives 443.
        const int x = 328 + static_cast<int>(std::trunc(115.0f * opacity));
        EXPECT_EQ(LogicalPixel(*game, x, 757), Yellow) << opacity;
    }
}

TEST_F(StudioWindowTest, TheLightingSelectorShowsTheChoiceAndNeverTouchesTheDocument)
{
    STUDIO_OR_SKIP(game);
    // Samples near the left edge of the option, at half its height. The colour comes from the last
    // frame, so a change of lighting shows here after Frames has run.
    const auto optionPixel = [&](bool gameOption) {
        const Rectangle option = game->LightingOption(gameOption);
        return LogicalPixel(*game, option.X + 10, option.Y + option.Height / 2);
    };
    EXPECT_TRUE(game->Context().gameLight);
    EXPECT_EQ(optionPixel(true), Cyan);
    EXPECT_NE(optionPixel(false), Cyan);

    // The second argument stands for the key press, so an empty input is enough to change the
    // choice.
    EXPECT_TRUE(game->HandleLighting(MenuInput(), true));
    Frames(*game, 1);
    EXPECT_FALSE(game->Context().gameLight);
    EXPECT_EQ(optionPixel(false), Cyan);
    EXPECT_NE(optionPixel(true), Cyan);
    // Neither the open car nor the count of changed cars may move: the lighting belongs to the
    // view and is not something to save.
    EXPECT_FALSE(game->Context().carModel->CurrentDirty());
    EXPECT_EQ(game->Context().carModel->DirtyCount(), 0u);

    // A click on the selector is consumed and never reaches the orbit camera.
    const float yaw = game->Studio().camera.Yaw;
    const float pitch = game->Studio().camera.Pitch;
    const Rectangle option = game->LightingOption(true);
    const Vector2 point(static_cast<float>(option.X + 5), static_cast<float>(option.Y + 5));
    // The scene must refuse this point, or the same click could also start a drag of the camera.
    EXPECT_FALSE(game->ScenePointer(point.X, point.Y));
    MenuInput click;
    click.PointerPosition = point;
    click.Click = true;
    // The key argument is false here, so only the click can bring the game light back.
    EXPECT_TRUE(game->HandleLighting(click, false));
    EXPECT_TRUE(game->Context().gameLight);
    EXPECT_EQ(game->Studio().camera.Yaw, yaw);
    EXPECT_EQ(game->Studio().camera.Pitch, pitch);

    // Typing a number takes the keyboard: L does nothing then.
    game->Modes().numberField = ControlId::FirstField;
    EXPECT_FALSE(game->HandleLighting(MenuInput(), true));
    EXPECT_TRUE(game->Context().gameLight);
    // -1 means that no number field is being edited.
    game->Modes().numberField = -1;
}

TEST_F(StudioWindowTest, TheLightingKeyCountsOnlyWithoutControlCommandOrOption)
{
    STUDIO_OR_SKIP(game);
    EditorContext& c = game->Context();
    // Both keyboard states are written by hand and no frame runs between the checks. L is up in
    // the previous state and down in the current one, which makes it a new press.
    c.previousKeyboard = KeyboardState();
    c.keyboard = KeyboardState({Keys::L});
    EXPECT_TRUE(game->LightingKey());
    // One key of each modifier, with left and right mixed. The previous state still has L up, so
    // the modifier alone is what makes the answer false.
    for (const Keys held : {Keys::LeftControl, Keys::RightWindows, Keys::LeftAlt}) {
        c.keyboard = KeyboardState({Keys::L, held});
        EXPECT_FALSE(game->LightingKey()) << static_cast<int>(held);
    }
    // L is down in both states: a key that is held counts once, or the lighting would flip on
    // every frame.
    c.previousKeyboard = KeyboardState({Keys::L});
    c.keyboard = KeyboardState({Keys::L});
    EXPECT_FALSE(game->LightingKey());
}

TEST_F(StudioWindowTest, SectionAccentsAndTheFocusedHeaderFrame)
{
    STUDIO_OR_SKIP(game);
    InspectorLayout& layout = game->Inspector().layout;
    for (int section = 0; section < InspectorLayout::SectionTotal; ++section) {
        // Each section is scrolled into view and drawn before its header is read, because the
        // header's position moves with the scroll.
        layout.Jump(section);
        Frames(*game, 1);
        const Rectangle header = layout.Header(section);
        const Color accent = LogicalPixel(*game, header.X + 13, header.Y + 12);
        EXPECT_EQ(accent, section == 2 ? Cyan : Yellow) << section;
    }
    // Back to the top, so that the positions computed below are those of the unscrolled layout.
    layout.Set(0.0f);
    game->Context().focusId = ControlId::BodyHeader;
    Frames(*game, 1);
    // Samples low in section 4, far from its header, so that cyan here can only come from a frame
    // around the whole section and not from the header's accent.
    const int bottom = layout.Top(4) + layout.SectionHeight(4) - 8;
    EXPECT_EQ(LogicalPixel(*game, 1000, bottom), Cyan);
    // Moving the focus to another section's header must take the frame away from this one.
    game->Context().focusId = ControlId::PaintFinishHeader;
    Frames(*game, 1);
    EXPECT_NE(LogicalPixel(*game, 1000, bottom), Cyan);
}

TEST_F(StudioWindowTest, InspectorEntriesOfTheControlListFollowTheLayout)
{
    STUDIO_OR_SKIP(game);
    InspectorLayout& layout = game->Inspector().layout;
    // A scroll other than zero, so that bounds which ignored it would not match the layout.
    layout.Set(40.0f);
    EXPECT_EQ(game->Bounds(ControlId::GuidesThrough), Rectangle(940, 160, 139, 27));
    EXPECT_EQ(game->Bounds(ControlId::FirstField + 22), layout.Field(22));
    // The argument picks the axle: false is the rear one.
    EXPECT_EQ(game->Bounds(ControlId::GroundRearAxle), layout.GroundAxle(false));
    EXPECT_EQ(game->Bounds(ControlId::BodyHeader), layout.Header(4));
    // A row scrolled out of the clip is not hit even where its rectangle holds the point.
    const Rectangle hidden = layout.Field(6);
    // The point lies 5 pixels inside the row's own rectangle, so a plain containment test would
    // answer yes; the clip has to be what refuses it.
    EXPECT_FALSE(game->Hit(ControlId::FirstField + 6, Vector2(static_cast<float>(hidden.X + 5),
                                                              static_cast<float>(hidden.Y + 5))));
    // Closes the section that holds field 28. Closed sections drop their fields from the control
    // list, and with it from keyboard navigation; the second Toggle opens it again.
    layout.Toggle(5);
    const std::vector<int> order = game->ControlIds();
    EXPECT_EQ(std::count(order.begin(), order.end(), ControlId::FirstField + 28), 0);
    layout.Toggle(5);
    const std::vector<int> open = game->ControlIds();
    EXPECT_EQ(std::count(open.begin(), open.end(), ControlId::FirstField + 28), 1);
    // The finish is off on a shipped car: its other fields stay out of the walk.
    EXPECT_EQ(std::count(open.begin(), open.end(), ControlId::FirstField + 29), 0);
    const auto headers = std::find(open.begin(), open.end(), ControlId::BodyHeader);
    // The search result is dereferenced one place further on, so the test must stop if the header
    // is absent.
    ASSERT_NE(headers, open.end());
    // A section's fields follow its header directly, and 23 is the first field of section 4.
    EXPECT_EQ(*(headers + 1), ControlId::FirstField + 23);
}

TEST_F(StudioWindowTest, ReframingCentresTheCarAndClearsThePan)
{
    STUDIO_OR_SKIP(game);
    StudioCamera& camera = game->Studio().camera;
    // Pan and zoom are both moved off their resting values, otherwise the checks after the preset
    // would pass without it doing anything.
    camera.PanTarget = {1.0f, 0.0f, 0.0f};
    camera.Zoom = {2.0f, 2.0f};
    game->ViewPreset(StudioCamera::FramePreset);
    EXPECT_EQ(camera.PanTarget, Vector3::Zero);
    // No frame has run since the preset, so the zoom's current value must be set at once and not
    // eased towards 1.
    EXPECT_EQ(camera.Zoom.Current, 1.0f);
    const BoundingBox bounds = game->PreviewBounds();
    // The bounds have to reach down to the ground or below it, and the frame size keeps a lower
    // limit of 0.25.
    EXPECT_LE(bounds.Min.Y, 0.0f);
    EXPECT_GE(camera.FrameSize, 0.25f);
    game->ViewPreset(StudioCamera::SidePreset);
    EXPECT_EQ(camera.ViewMode, StudioView::Side);
}

TEST_F(StudioWindowTest, TheWheelOverTheInspectorEasesItsScrollAndLeavesTheCamera)
{
    STUDIO_OR_SKIP(game);
    InspectorLayout& layout = game->Inspector().layout;
    // A copy and not a reference, as it has to keep the value from before the scroll.
    const SmoothValue zoom = game->Studio().camera.Zoom;
    // Column 1000 lies over the inspector, to the right of the 914 wide viewport. A wheel step of
    // -100 moves the target by 45, while the current value waits for the next frame.
    game->ScrollInspector(-100.0f, 1000.0f, 400.0f);
    EXPECT_EQ(layout.Scroll.Current, 0.0f);
    EXPECT_FLOAT_EQ(layout.Scroll.Target, 45.0f);
    Frames(*game, 1);
    // One frame covers part of the way, strictly between 0 and 45.
    EXPECT_GT(layout.Scroll.Current, 0.0f);
    EXPECT_LT(layout.Scroll.Current, 45.0f);
    EXPECT_EQ(game->Studio().camera.Zoom.Target, zoom.Target);

    // Not over the inspector, and not while a number that does not parse is being typed.
    game->ScrollInspector(-100.0f, 400.0f, 400.0f);
    EXPECT_FLOAT_EQ(layout.Scroll.Target, 45.0f);
    game->Modes().numberField = ControlId::FirstField;
    game->Modes().numberText = "x";
    // The pointer is over the inspector again, so the unfinished number is what blocks this
    // scroll. The target keeps the 45 of the first call.
    game->ScrollInspector(-100.0f, 1000.0f, 400.0f);
    EXPECT_FLOAT_EQ(layout.Scroll.Target, 45.0f);
}

TEST_F(StudioWindowTest, TheSectionListJumpsToTheChosenSectionAndFocusesItsFirstField)
{
    STUDIO_OR_SKIP(game);
    // Unscrolled, the section at the top is 4, which is row 0 of the list: rows follow the display
    // order and not the section numbers.
    EXPECT_EQ(game->InspectorSection(), 4);
    game->ChooseInspectorSection();
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Title(), "PARÁMETROS DEL AUTO");
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    MenuInput down;
    down.MoveY = 1;
    // Two steps down go from row 0 to row 2. The dialog is fed directly, without running frames.
    game->Context().choiceDialog.Update(down, 0.0f);
    game->Context().choiceDialog.Update(down, 0.0f);
    MenuInput confirm;
    confirm.ConfirmPressed = true;
    game->Context().choiceDialog.Update(confirm, 0.0f);
    EXPECT_FALSE(dialog.IsOpen());
    // Row 2 of the display order is section 1, whose first field is 7.
    EXPECT_EQ(game->Context().focusId, ControlId::FirstField + 7);
    // The jump scrolls the chosen header to row 190, which in turn makes it the section reported
    // next.
    EXPECT_EQ(game->Inspector().layout.Header(1).Y, 190);
    EXPECT_EQ(game->InspectorSection(), 1);
}

TEST_F(StudioWindowTest, ACalibrationEditReachesThePreviewWithoutReframing)
{
    STUDIO_OR_SKIP(game);
    constexpr int BodyHeight = 24;
    constexpr int ColliderWidth = 0;
    const EditorContext& c = game->Context();
    // Kept to compare addresses later: an edit must update this renderer in place, not build
    // another one.
    const CatalogRenderer* renderer = c.previewRenderer.get();
    const float bottom = renderer->MeshBounds("body").Min.Y;
    const float frameSize = game->Studio().camera.FrameSize;
    ASSERT_TRUE(game->Context().carModel->Change(BodyHeight, 0.25f, false));
    ASSERT_TRUE(game->Context().carModel->Change(ColliderWidth, 0.1f, false));
    game->ApplyDraft();
    EXPECT_EQ(c.previewRenderer.get(), renderer);
    // The edit raises the body by 0.25, so the lowest point of its mesh rises by the same amount.
    EXPECT_NEAR(renderer->MeshBounds("body").Min.Y, bottom + 0.25f, 1e-4f);
    EXPECT_EQ(c.previewVehicle.ColliderWidth, c.carModel->Document().Current().Size.X);
    // The framing stays as it was, so the car does not jump on screen while a value is being
    // adjusted.
    EXPECT_EQ(game->Studio().camera.FrameSize, frameSize);

    // Another car rebuilds the preview whole.
    const std::string other = c.carModel->Vehicles().back();
    game->Context().carModel->Select(other);
    game->RebuildModel();
    // Read through the context again, because the pointer kept above need not outlive a rebuild.
    EXPECT_EQ(c.previewRenderer->Data().VehicleId, other);
    EXPECT_EQ(c.previewVehicle.ColliderWidth, c.carModel->Document().Current().Size.X);
}

TEST_F(StudioWindowTest, LosingTheFocusEndsTheCameraDrags)
{
    STUDIO_OR_SKIP(game);
    StudioCamera& camera = game->Studio().camera;
    camera.OrbitDrag = true;
    camera.PanDrag = true;
    SDL_Event lost{};
    // A focus loss is queued for this window's id and handled when the next frame polls events.
    lost.type = SDL_WINDOWEVENT;
    lost.window.windowID = game->Window().Id();
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&lost);
    Frames(*game, 1);
    // The drags are worth checking only if the game really became inactive, which depends on the
    // platform's window system.
    if (game->IsActive()) GTEST_SKIP() << "The window did not take the focus loss";
    EXPECT_FALSE(camera.OrbitDrag);
    EXPECT_FALSE(camera.PanDrag);
}

TEST_F(StudioWindowTest, TheViewerViewsSelectorServesTheEquipmentScreenNotTheCarStudio)
{
    STUDIO_OR_SKIP(game);
    EXPECT_FALSE(game->ViewerViewsVisible());
    // The point lies inside the selector's rectangle, so the refusal comes from the screen that is
    // open and not from the position. The same click is accepted further down.
    MenuInput click;
    click.Click = true;
    click.PointerPosition = Vector2(330.0f, 480.0f);
    EXPECT_FALSE(game->HandleViewerViews(click));

    game->Modes().equipmentOpen = true;
    EXPECT_TRUE(game->ViewerViewsVisible());
    EXPECT_EQ(game->ViewerViewsBounds(), Rectangle(324, 466, 184, 36));
    // Column 520 is past the selector's right edge, 324 + 184 = 508, so the area kept from the
    // camera is wider than the selector.
    EXPECT_TRUE(game->OverViewerControls({520.0f, 470.0f}));
    ASSERT_TRUE(game->HandleViewerViews(click));
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Title(), "VISTA DEL MODELO");
    game->Modes().equipmentOpen = false;
}

TEST(ViewerPresets, EachRowPlacesTheOrbitCamera)
{
    struct Case {
        int Row;
        float Yaw;
        float Pitch;
    };
    // Row 1 looks from a quarter turn, π/2. Row 2 is row 0 turned half a circle, -0.65 + π, at the
    // same pitch. The values are compared exactly, as they are assigned and not eased.
    const Case cases[] = {{0, -0.65f, 0.55f}, {1, 1.5707964f, 0.0f}, {2, 2.4915929f, 0.55f}, {3, 0.0f, 1.4f}};
    for (const Case& c : cases) {
        StudioOrbitCamera camera;
        camera.Pan = {1.0f, 0.0f, 0.0f};
        CatalogEditorGame::ApplyViewerPreset(camera, c.Row);
        EXPECT_EQ(camera.Yaw, c.Yaw) << c.Row;
        EXPECT_EQ(camera.Pitch, c.Pitch) << c.Row;
    }
    StudioOrbitCamera framed;
    framed.Yaw = 1.0f;
    framed.Pan = {1.0f, 0.0f, 0.0f};
    // Row 4 only reframes: the pan is cleared while the yaw the user had stays.
    CatalogEditorGame::ApplyViewerPreset(framed, 4);
    EXPECT_EQ(framed.Yaw, 1.0f);
    EXPECT_EQ(framed.Pan, Vector3::Zero);
}

} // namespace
} // namespace kitmoor::testing
