/*
 * Exercises the comparison page of NativeCloudPanel, which sets a local document beside the shared
 * draft field by field. The layout and focus tests hand ShowComparison a conflict built in memory,
 * while the last two begin with CompareEditorItem against the fake service and need Settle before
 * the result can be read. Input enters through Update, and the outcome is read from the panel's
 * state and from the calls recorded by Draw. Many checks therefore depend on exact positions and
 * Spanish labels, and a change of layout has to be carried over here.
 */
#include "tests/cloud/NativeCloudPanelEditorFixture.h"

namespace kitmoor {
namespace {

using testing::Back;
using testing::ClickAt;
using testing::Confirm;
using testing::EditorPanelTest;
using testing::RecordingCanvas;
using testing::Step;
using Kind = RecordingCanvas::Kind;

// Builds an input with nothing but a horizontal move; 1 goes to the next page.
MenuInput Sideways(int moveX)
{
    MenuInput input;
    input.MoveX = moveX;
    return input;
}

// A conflict between two documents of fields "k01" … that differ in every one.
NativeDraftConflict Conflict(int fields, std::int64_t base = 2, std::int64_t remote = 3)
{
    JsonPtr local = JsonNode::Object();
    JsonPtr shared = JsonNode::Object();
    for (int i = 1; i <= fields; ++i) {
        // The zero keeps names in numeric order when sorted as text: 9 gives k09 and 10 gives k10,
        // where a plain k9 would sort after k10.
        const std::string key = (i < 10 ? "k0" : "k") + std::to_string(i);
        local->Set(key, "mío " + std::to_string(i));
        shared->Set(key, "compartido " + std::to_string(i));
    }
    NativeDraftConflict conflict;
    conflict.Id = "local-car_01";
    conflict.BaseRevision = base;
    conflict.RemoteRevision = remote;
    conflict.Local = std::move(local);
    conflict.Remote = std::move(shared);
    return conflict;
}

class ComparisonPage : public EditorPanelTest {
protected:
    // Gives null when no text was drawn at this position, so tests assert the pointer before they
    // read Label.
    const RecordingCanvas::Call* Footer(const RecordingCanvas& canvas) { return canvas.TextAt(380, 662); }
};

TEST_F(ComparisonPage, FifteenRowsMakeThreePages)
{
    Panel->ShowComparison(Conflict(15));
    EXPECT_TRUE(Panel->Visible());
    EXPECT_EQ(Panel->Status(), "Tus cambios se conservan. Elegí cómo continuar.");
    // Base 2 and remote 3 differ, so showing the comparison also records the conflict; the next
    // test uses equal revisions and records none.
    EXPECT_EQ(Panel->DraftConflicts().count("local-car_01"), 1u);
    struct Page {
        int Rows;
        const char* Footer;
        bool Next;
    };
    // Seven rows fit on a page, so 15 rows split into 7, 7 and 1.
    const Page pages[] = {{7, "Página 1 / 3", true}, {7, "Página 2 / 3", true}, {1, "Página 3 / 3", false}};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(Panel->ComparisonPage(), page);
        const RecordingCanvas canvas = Draw();
        int rows = 0;
        // Counts the texts of a single column, x 350 below y 272, so that a row adds one however
        // many cells it draws.
        for (const RecordingCanvas::Call& call : canvas.Calls)
            if (call.What == Kind::Text && call.X == 350 && call.Y > 272) ++rows;
        EXPECT_EQ(rows, pages[page].Rows);
        ASSERT_TRUE(Footer(canvas));
        EXPECT_TRUE(Footer(canvas)->Label.starts_with(pages[page].Footer)) << Footer(canvas)->Label;
        const RecordingCanvas::Call* next = canvas.Find(Kind::Button, "SIGUIENTE");
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Enabled, pages[page].Next);
        // On the third page this move has nowhere to go; the check after the loop shows that the
        // page stays at 2 and does not wrap to 0.
        Panel->Update(Sideways(1));
    }
    EXPECT_EQ(Panel->ComparisonPage(), 2);
}

TEST_F(ComparisonPage, NoRowsReadPageOneOfOneWithTheCoincidence)
{
    // No fields and equal revisions: there is nothing to list, yet the page still counts as one of
    // one and the paging buttons are left out.
    Panel->ShowComparison(Conflict(0, 3, 3));
    EXPECT_EQ(Panel->Status(), "Comparación con el último borrador compartido. Todavía no se reemplazó nada.");
    EXPECT_TRUE(Panel->DraftConflicts().empty());
    const RecordingCanvas canvas = Draw();
    ASSERT_TRUE(Footer(canvas));
    EXPECT_TRUE(Footer(canvas)->Label.starts_with("Página 1 / 1"));
    EXPECT_FALSE(canvas.Find(Kind::Button, "SIGUIENTE"));
    EXPECT_FALSE(canvas.Find(Kind::Button, "ANTERIOR"));
    EXPECT_TRUE(canvas.HasLabelContaining("El contenido coincide."));
    EXPECT_TRUE(canvas.Find(Kind::Text, "COMPARAR Y RECUPERAR"));
}

TEST_F(ComparisonPage, LongFieldsAndValuesAreCut)
{
    NativeDraftConflict conflict;
    conflict.Id = "local-car_01";
    JsonPtr local = JsonNode::Object();
    JsonPtr shared = JsonNode::Object();
    // The limits are tested on both sides. A field name of 42 characters stays whole and one of 43
    // becomes 39 plus three dots, 42 again; a value of 48 stays whole and one of 49 becomes 45
    // plus three dots, 48 again.
    local->Set(std::string(42, 'a'), "1");
    shared->Set(std::string(42, 'a'), "2");
    local->Set(std::string(43, 'b'), std::string(48, 'x'));
    shared->Set(std::string(43, 'b'), std::string(49, 'y'));
    conflict.Local = std::move(local);
    conflict.Remote = std::move(shared);
    Panel->ShowComparison(conflict);
    const RecordingCanvas canvas = Draw();
    EXPECT_TRUE(canvas.Find(Kind::Text, std::string(42, 'a')));
    EXPECT_TRUE(canvas.Find(Kind::Text, std::string(39, 'b') + "..."));
    EXPECT_TRUE(canvas.Find(Kind::Text, std::string(48, 'x')));
    EXPECT_TRUE(canvas.Find(Kind::Text, std::string(45, 'y') + "..."));
    // BaseRevision was not set above, which gives the heading for an origin without a record.
    EXPECT_TRUE(canvas.Find(Kind::Text, "TU COPIA · ORIGEN SIN REGISTRAR"));
}

TEST_F(ComparisonPage, FocusWrapsFromTheLastRowToControlZero)
{
    Panel->ShowComparison(Conflict(3));
    // Three rows follow five controls, so the focus runs from 0 to 7 and seven steps from 0 reach
    // the last row.
    for (int i = 0; i < 7; ++i) Panel->Update(Step(1));
    EXPECT_EQ(Panel->ComparisonFocus(), 7);
    Panel->Update(Step(1));
    EXPECT_EQ(Panel->ComparisonFocus(), 0);
    Panel->Update(Step(-1));
    EXPECT_EQ(Panel->ComparisonFocus(), 7);
    // A row opens its detail, and any click closes it.
    Panel->Update(Confirm());
    // Rows begin at focus 5, so focus 7 opens row 7 - 5 = 2, counted from zero.
    EXPECT_EQ(Panel->ComparisonOpenRow(), 2);
    EXPECT_TRUE(Draw().Find(Kind::Text, "TU COPIA"));
    Panel->Update(ClickAt(5, 5));
    EXPECT_EQ(Panel->ComparisonOpenRow(), -1);
    Panel->Update(Back());
    EXPECT_FALSE(Panel->ComparisonOpen());
    EXPECT_FALSE(Panel->Visible());
}

TEST_F(ComparisonPage, AWrappedParagraphCutsItsLastLineWithinTheWidth)
{
    const RecordingCanvas canvas;
    const std::string text = "una dos tres cuatro cinco seis siete ocho nueve diez once doce trece catorce";
    const std::vector<std::string> lines = NativeCloudPanel::WrapParagraph(canvas, text, 2, 120);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("..."));
    // The cut line is measured with its dots, so room for them must be made inside the 120 and not
    // added after it.
    for (const std::string& line : lines) EXPECT_LE(canvas.Measure(line, 15, false, false), 120);
    // A word wider than the line breaks between characters; empty paragraphs give empty lines.
    const std::vector<std::string> broken = NativeCloudPanel::WrapParagraph(canvas, std::string(60, 'm') + "\n\nfin", 20, 120);
    // The 60 letters need at least two lines, and the empty paragraph and the final word add one
    // each, which makes four.
    ASSERT_GE(broken.size(), 4u);
    for (const std::string& line : broken) EXPECT_LE(canvas.Measure(line, 15, false, false), 120);
    EXPECT_EQ(broken[broken.size() - 2], "");
    EXPECT_EQ(broken.back(), "fin");
}

TEST_F(ComparisonPage, KeepingACopyUpdatesBothIdsAndOpensTheCopy)
{
    EditedCar("local-car_01", 4);
    Panel->CompareEditorItem("local-car_01");
    EXPECT_TRUE(Draw().Find(Kind::LoadingButton, "CONSULTANDO"));
    Settle();
    ASSERT_TRUE(Panel->ShownConflict());
    EXPECT_TRUE(Draw().Find(Kind::Text, "EL BORRADOR COMPARTIDO CAMBIÓ"));
    // Keeping a copy asks first; the operation starts with the click that accepts the
    // confirmation.
    Panel->Update(ClickAt(500, 744));
    ASSERT_TRUE(Panel->ComparisonConfirmationOpen());
    EXPECT_TRUE(Draw().Find(Kind::Center, "CONSERVAR TU TRABAJO"));
    Panel->Update(ClickAt(800, 500));
    Settle();
    EXPECT_FALSE(Panel->ComparisonOpen());
    EXPECT_FALSE(Panel->Visible());
    const std::vector<std::string> updated = Panel->UpdatedIds();
    ASSERT_EQ(updated.size(), 2u);
    // The original id comes first and the copy second. The copy's id is made during the operation,
    // so it is checked against RecoveredItem instead of a literal.
    EXPECT_EQ(updated[0], "local-car_01");
    EXPECT_EQ(Panel->RecoveredItem(), updated[1]);
    EXPECT_FALSE(Panel->DraftConflicts().contains("local-car_01"));
    EXPECT_EQ(Panel->Status(), "Tu copia quedó como borrador local; el original se recuperó del servidor.");
}

TEST_F(ComparisonPage, ControlTwoComparesAgainAfterAFailure)
{
    EditedCar("local-car_01", 4);
    Panel->CompareEditorItem("local-car_01");
    Settle();
    Panel->Update(ClickAt(1000, 744));
    ASSERT_TRUE(Panel->ComparisonConfirmationOpen());
    // Installed after the comparison has loaded, so that the failure hits the recovery and not the
    // first query.
    service().Intercept = [](const HttpRequest&, const CancellationToken&) -> std::optional<HttpResponse> {
        return InProcessHttpTransport::JsonReply(500, "{}");
    };
    Panel->Update(Confirm());
    EXPECT_FALSE(Panel->Busy()) << "confirm on CANCELAR closes";
    EXPECT_FALSE(Panel->ComparisonConfirmationOpen());
    Panel->Update(ClickAt(1000, 744));
    // The focus starts on CANCELAR, as the confirm above showed, so one move to the right is
    // needed to reach the accepting button.
    MenuInput right;
    right.MoveX = 1;
    Panel->Update(right);
    Panel->Update(Confirm());
    Settle();
    EXPECT_TRUE(Panel->LastFailed());
    // A failure closes the confirmation but keeps the comparison, so the user can try again from
    // the same page.
    EXPECT_TRUE(Panel->ComparisonOpen());
    EXPECT_FALSE(Panel->ComparisonConfirmationOpen());
    EXPECT_TRUE(Draw().Find(Kind::Button, "VOLVER A COMPARAR"));

    service().Intercept = nullptr;
    // The same control has changed its role after the failure: it now starts a new query at once,
    // without a confirmation.
    Panel->Update(ClickAt(1000, 743));
    EXPECT_FALSE(Panel->ComparisonConfirmationOpen());
    EXPECT_TRUE(Panel->Busy());
    Settle();
    ASSERT_TRUE(Panel->ShownConflict());
    EXPECT_FALSE(Panel->LastFailed());
}

} // namespace
} // namespace kitmoor
