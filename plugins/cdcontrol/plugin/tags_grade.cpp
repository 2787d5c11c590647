// Grade tables and grade change: the code table of the grades, for each grade its
// general, response and mapping model index, the three model tables, and the grade
// change that loads the enabled models of a grade into the live parameter tags.
#include "cdcontrolinstance.h"
#include "gradetables.h"
#include "taggroups.h"

#include <arraypublication.h>
#include <arraytexts.h>
#include <finitenumbers.h>

#include <jorvcore/tags/subscription.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

#include <QtCore/QRegExp>

namespace cdcontrol {

namespace {

// Turns the choice of a grade into live parameter values through a chain of tag updates. A written
// grade code is matched against the code table and gives the current index; the handler of that
// index looks up a model index for each enabled kind; the handler of a model index copies the row
// into the live tags and starts the calculations that depend on it. In the other direction
// WriteCurrentRow puts changed live values back into the row in use. The handlers share the
// members of CdControlInstance and store a value there before publishing it, because the next
// handler in the chain reads the member.
struct Grade;

// Upper limit for a written model count. With 48 models the indices run from 0 to 47, which is
// also the largest index the mapping kind accepts.
constexpr int kModelCountMaximum = 48;

// What differs between the three kinds of model.
struct KindSpec
{
    const char *name;
    // Must agree with the columns of the model tag in Tags() and with the number of values per row
    // in GeneralRows, ResponseRows and MappingRows, since a row is found as index * width.
    int width;    // parameters per model
    // Applied together with the model count in ValidIndex, so the tighter of the two limits
    // decides.
    int largest;  // largest model index accepted
    const char *tableTag;
    const char *modelTag;
    const char *indexTag;
};

// The position in this array is the kind number used throughout: 0 general, 1 response, 2 mapping.
// The model counts, the enable flags and the GradeModel value cast in WriteCurrentRow use the same
// numbering, so the entries cannot be reordered on their own.
const KindSpec kKinds[3] = {
    {"general", 2, 239, ".Grade.GeneralTable", ".Grade.GeneralModel", ".Grade.GeneralIndex"},
    {"response", 3, 159, ".Grade.ResponseTable", ".Grade.ResponseModel", ".Grade.ResponseIndex"},
    {"mapping", 10, 47, ".Grade.MappingTable", ".Grade.MappingModel", ".Grade.MappingIndex"},
};

// A code table entry is a case-sensitive wildcard pattern for the whole code.
bool Matches(const QString &pattern, const QString &code)
{
    // exactMatch compares the whole text, so the pattern "grade_#01*" accepts "grade_#012" but not
    // "my grade_#012". A pattern without wildcard characters accepts just its own text.
    return QRegExp(pattern, Qt::CaseSensitive, QRegExp::Wildcard).exactMatch(code);
}

// Default code for a table position, padded to three digits: position 7 of 20 gives "grade_#007".
// A table with a single entry gets a plain name instead of a number.
QString GradeCode(int position, int entries)
{
    return entries == 1 ? QStringLiteral("standard")
                        : QStringLiteral("grade_#%1").arg(position, 3, 10, QLatin1Char('0'));
}

} // namespace

// Has static functions only and keeps no data of its own: the state is in the CdControlInstance
// passed to each call. The handlers for the three kinds share one implementation, which picks its
// arrays and tags by the kind number.
template <>
struct TagGroup<Grade>
{
    // Returns a reference, so callers change the instance's own table. A kind other than 0 or 1
    // selects mapping here and in the next two accessors; callers must pass 0 to 2.
    static IntArray &Table(CdControlInstance &cd, int kind)
    {
        return kind == 0 ? cd.m_gradeGeneralTable : kind == 1 ? cd.m_gradeResponseTable : cd.m_gradeMappingTable;
    }
    static DoubleArray &Model(CdControlInstance &cd, int kind)
    {
        return kind == 0 ? cd.m_gradeGeneralModel : kind == 1 ? cd.m_gradeResponseModel : cd.m_gradeMappingModel;
    }
    static int &Index(CdControlInstance &cd, int kind)
    {
        return kind == 0 ? cd.m_gradeGeneralIndex : kind == 1 ? cd.m_gradeResponseIndex : cd.m_gradeMappingIndex;
    }
    // Callers use a null result as the sign that a tag does not exist, and then leave out the step
    // that needs it.
    static jvl::BridgePublication *Tag(const CdControlInstance &cd, const char *suffix)
    {
        return cd.Tag(QLatin1String(suffix));
    }

    // The models of a kind that an index may name: the model count, and once the model
    // table exists no more than its rows (a count raised at run time sizes the table only
    // at the next start).
    static int Models(CdControlInstance &cd, int kind)
    {
        // Falls back to one model when the counts hold no entry for this kind.
        const int count = cd.m_gradeModelCounts.value(kind, 1);
        const DoubleArray &model = Model(cd, kind);
        // The integer division counts complete rows only. A response table of 12 values with width
        // 3 has 4 rows, so a count of 6 still allows just the indices 0 to 3.
        return model.isEmpty() ? count : qMin(count, int(model.size()) / kKinds[kind].width);
    }
    static bool ValidIndex(CdControlInstance &cd, int kind, int index)
    {
        // Passing this test means that the row lies completely inside an existing model table,
        // because Models() counts no more than its complete rows.
        return index >= 0 && index <= kKinds[kind].largest && index < Models(cd, kind);
    }

    static bool OneValue(const TagUpdate &u)
    {
        return u.index == 0 && u.values.size() == 1 && u.count == 1;
    }

    // Takes new model counts, one per kind. A count must lie between 1 and the maximum and may not
    // exceed the number of grades: with 20 grades a written 30 is refused and a held 4 stays. A
    // held count that is itself out of range falls back to 1.
    static void UpdateNbrGradeModels(CdControlInstance &cd, const TagUpdate &u)
    {
        IntArray &counts = cd.m_gradeModelCounts;
        // A write that reaches beyond the array is dropped as a whole, before any entry has
        // changed. The other table handlers follow the same rule.
        if (cd.m_nbrGradeEntries <= 0 || u.index + u.values.size() > counts.size())
            return;
        for (int k = 0; k < u.values.size(); ++k) {
            int &held = counts[u.index + k];
            bool ok = false;
            const int value = IntValue(u.values.at(k), &ok);
            if (ok && value >= 1 && value <= kModelCountMaximum && value <= cd.m_nbrGradeEntries)
                held = value;
            else if (held < 1 || held > kModelCountMaximum)
                held = 1;
        }
        // Publishes what is held rather than what was written, so that a refused count does not
        // remain in the tag.
        jvl::UpdateChangedValues(u.tag, counts, 0, 0, QString());
    }

    static void UpdateGradeCodeTable(CdControlInstance &cd, const TagUpdate &u)
    {
        StringArray &codes = cd.m_gradeCodes;
        if (cd.m_nbrGradeEntries <= 0 || u.index + u.values.size() > codes.size())
            return;
        for (int k = 0; k < u.values.size(); ++k) {
            const int i = u.index + k;
            const QString code = u.values.at(k).toString();
            // Unchanged entries are skipped, so writing the whole table again neither logs them
            // nor touches the current code.
            if (code == codes[i])
                continue;
            codes[i] = code;
            cd.Log(2, QStringLiteral("grade code [%1] = '%2'").arg(i).arg(code));
            // When the entry of the running grade is edited, its new text also becomes the current
            // code. The grade index stays the same and no model is loaded.
            if (i == cd.m_gradeCurrentIndex) {
                cd.m_gradeCurrentCode = code;
                jvl::UpdateValue(Tag(cd, ".Grade.CurrentCode"), code, 0, QString());
            }
        }
    }

    // Only stores the flags. They take effect at the next update of the current index, where
    // UpdateGradeCurrentIndex reads them; switching a flag on loads nothing by itself.
    static void UpdateGradeEnableModels(CdControlInstance &cd, const TagUpdate &u)
    {
        BoolArray &enabled = cd.m_gradeEnableModels;
        if (u.index + u.values.size() > enabled.size())
            return;
        for (int k = 0; k < u.values.size(); ++k)
            enabled[u.index + k] = u.values.at(k).toBool();
    }

    // A grade's model index of a kind.
    static void TakeTable(CdControlInstance &cd, const TagUpdate &u, int kind)
    {
        IntArray &table = Table(cd, kind);
        if (cd.m_nbrGradeEntries <= 0 || u.index + u.values.size() > table.size())
            return;
        for (int k = 0; k < u.values.size(); ++k) {
            bool ok = false;
            const int value = IntValue(u.values.at(k), &ok);
            // An entry that is unreadable or names no existing model becomes 0, the first model,
            // instead of keeping its old value. With 4 models a written 4 is stored as 0.
            table[u.index + k] = ok && value >= 0 && value < Models(cd, kind) ? value : 0;
        }
        jvl::UpdateChangedValues(u.tag, table, 0, 0, QString());
        jvl::BridgePublication *indexTag = Tag(cd, kKinds[kind].indexTag);
        const int current = cd.m_gradeCurrentIndex;
        // True if the write covers the running grade: three values written from index 5 cover the
        // grades 5, 6 and 7. Publishing the index tag then leads to TakeIndex, which loads the
        // row.
        if (indexTag && current >= u.index && current < u.index + u.values.size()) {
            Index(cd, kind) = table[current];
            jvl::UpdateValue(indexTag, Index(cd, kind), 0, QString());
        }
    }
    // A tag handler receives no kind, so each tag gets a small function that supplies it. The
    // model and index handlers below are built the same way.
    static void UpdateGradeGeneralTable(CdControlInstance &cd, const TagUpdate &u) { TakeTable(cd, u, 0); }
    static void UpdateGradeResponseTable(CdControlInstance &cd, const TagUpdate &u) { TakeTable(cd, u, 1); }
    static void UpdateGradeMappingTable(CdControlInstance &cd, const TagUpdate &u) { TakeTable(cd, u, 2); }

    // Rows of a model table; an edit of the current row reloads it into the live tags.
    static void TakeModel(CdControlInstance &cd, const TagUpdate &u, int kind)
    {
        DoubleArray &model = Model(cd, kind);
        if (u.index + u.values.size() > model.size())
            return;
        for (int k = 0; k < u.values.size(); ++k) {
            double value = 0.0;
            const bool ok = FiniteDouble(u.values.at(k), value);
            // Values that are not finite numbers are passed over one by one; the other values of
            // the same write are still stored.
            if (ok)
                model[u.index + k] = value;
        }
        jvl::BridgePublication *indexTag = Tag(cd, kKinds[kind].indexTag);
        const int width = kKinds[kind].width;
        const int rowStart = Index(cd, kind) * width;
        // Tests whether the written range and the current row overlap. With width 3 and index 2
        // the row takes positions 6 to 8: a write to 8 to 10 touches it, a write to 9 to 11 does
        // not.
        if (indexTag && u.index <= rowStart + width - 1 && u.index + u.values.size() - 1 >= rowStart) {
            JorvVArray index{Index(cd, kind)};
            // Sends the index again although its value is the same. The index tag is registered
            // for every update, so TakeIndex runs and calls LoadRow with the edited values.
            indexTag->Update(index, 0, QStringLiteral("publisher"));
        }
    }
    static void UpdateGradeGeneralModel(CdControlInstance &cd, const TagUpdate &u) { TakeModel(cd, u, 0); }
    static void UpdateGradeResponseModel(CdControlInstance &cd, const TagUpdate &u) { TakeModel(cd, u, 1); }
    static void UpdateGradeMappingModel(CdControlInstance &cd, const TagUpdate &u) { TakeModel(cd, u, 2); }

    // The model index of a kind: assigned to the current grade and its row loaded.
    static void TakeIndex(CdControlInstance &cd, const TagUpdate &u, int kind)
    {
        if (!OneValue(u))
            return;
        int &held = Index(cd, kind);
        bool ok = false;
        const int value = IntValue(u.values.at(0), &ok);
        // A refused index leaves the held one in place, unless that one no longer names an
        // existing model, in which case model 0 is taken. With 4 models and 2 held, a written 7
        // leaves 2.
        if (ok && ValidIndex(cd, kind, value))
            held = value;
        else if (!ValidIndex(cd, kind, held))
            held = 0;
        jvl::UpdateValue(u.tag, held, 0, QString());

        const KindSpec &spec = kKinds[kind];
        jvl::BridgePublication *tableTag = Tag(cd, spec.tableTag);
        IntArray &table = Table(cd, kind);
        const int current = cd.m_gradeCurrentIndex;
        // Records the choice for the running grade, so that returning to the grade later selects
        // the same model. This relies on m_gradeCurrentIndex already being that of the new grade
        // when a grade change publishes the model indices.
        if (Tag(cd, ".Grade.CurrentIndex") && tableTag && current >= 0 && current < table.size()) {
            cd.Log(2, QStringLiteral("new grade %1 table [%2] with %1 model index %3")
                          .arg(QLatin1String(spec.name)).arg(current).arg(held));
            table[current] = held;
            jvl::UpdateChangedValues(tableTag, table, 0, 0, QString());
        }
        // Without the model tag there is no table to load from, and the index alone is kept.
        if (Tag(cd, spec.modelTag))
            LoadRow(cd, kind);
    }
    static void UpdateGradeGeneralIndex(CdControlInstance &cd, const TagUpdate &u) { TakeIndex(cd, u, 0); }
    static void UpdateGradeResponseIndex(CdControlInstance &cd, const TagUpdate &u) { TakeIndex(cd, u, 1); }
    static void UpdateGradeMappingIndex(CdControlInstance &cd, const TagUpdate &u) { TakeIndex(cd, u, 2); }

    // A live tag that exists and follows no other tag; null otherwise.
    static jvl::BridgePublication *Live(const CdControlInstance &cd, const char *suffix)
    {
        // A subscribed tag gets its value from another tag, so a model must not load its own value
        // into it.
        jvl::BridgePublication *tag = Tag(cd, suffix);
        return tag && !tag->getSubscription() ? tag : nullptr;
    }
    // Stores and publishes one live value. Returns true only if the update reports something sent,
    // which tells LoadRow whether to recalculate. Member and value must have exactly the same
    // type, which is why integer members are passed a RoundedInt.
    template <typename T>
    static bool LoadValue(const CdControlInstance &cd, const char *suffix, T &held, T value)
    {
        jvl::BridgePublication *tag = Live(cd, suffix);
        if (!tag)
            return false;
        held = value;
        return jvl::UpdateValue(tag, QVariant::fromValue(held), 0, QString()) > 0;
    }
    // The same for a member that holds a lower and an upper value. Both are set before the one
    // publication, so the tag does not show a new lower value beside an old upper one.
    template <typename Array>
    static bool LoadPair(const CdControlInstance &cd, const char *suffix, Array &held,
                         typename Array::value_type lower, typename Array::value_type upper)
    {
        jvl::BridgePublication *tag = Live(cd, suffix);
        if (!tag || held.size() < 2)
            return false;
        held[0] = lower;
        held[1] = upper;
        return jvl::UpdateChangedValues(tag, held, 0, 0, QString()) > 0;
    }

    // Copies the current row of a kind into the live tags. The column numbers used here are a
    // fixed layout, shared with the initial rows and with the callers of WriteCurrentRow; a change
    // to one needs the same change in the others.
    static void LoadRow(CdControlInstance &cd, int kind)
    {
        const int width = kKinds[kind].width;
        const DoubleArray &model = Model(cd, kind);
        const int start = Index(cd, kind) * width;
        // The index can point past the end while the table is still empty or has fewer rows, and
        // the pointer arithmetic below needs a complete row.
        if (start < 0 || start + width > model.size())
            return;
        // Works on a copy, so the later columns keep the values read here even if loading an
        // earlier one causes the model table to be written.
        DoubleArray row;
        row.append(model.constData() + start, width);
        if (kind == 0) {
            if (LoadValue(cd, ".Machine.WebLength", cd.m_machineWebLength, row[0]))
                cd.CalculateTransportDelay();
            if (LoadValue(cd, ".Machine.ReelSpeed", cd.m_machineReelSpeed, row[1]))
                cd.CalculateTransportDelay();
        } else if (kind == 1) {
            if (LoadValue(cd, ".Actuator.RelativeGain", cd.m_actuatorRelativeGain, row[0]))
                cd.CalculateAdaptiveGain(true);
            if (LoadValue(cd, ".Actuator.GainReference", cd.m_actuatorGainReference, row[1]))
                cd.CalculateAdaptiveGain(false);
            if (LoadValue(cd, ".Actuator.Response.Width", cd.m_actuatorResponseWidth, row[2])) {
                // The response is calculated from the new width first, and only then are the
                // control matrices requested.
                cd.CalculateActuatorResponse(0.0, 0.0, 1.0);
                cd.RequestControlMatrices();
            }
        } else {
            // Zones and databoxes alternate in the row: columns 0 and 1 belong to the lower edge,
            // 2 and 3 to the upper. Zone numbers are stored as doubles like the rest of the table
            // and are rounded back here.
            bool sent = LoadPair(cd, ".BumpTest.Zones", cd.m_bumpTestZones, RoundedInt(row[0]), RoundedInt(row[2]));
            // The load stands to the left of "|| sent" on purpose. With the operands swapped,
            // short-circuit evaluation would skip the remaining loads as soon as one had been
            // sent.
            sent = LoadPair(cd, ".BumpTest.Databoxes", cd.m_bumpTestDataboxes, row[1], row[3]) || sent;
            sent = LoadValue(cd, ".CdControl.Mapping.Model", cd.m_cdControlMappingModel, RoundedInt(row[4])) || sent;
            sent = LoadValue(cd, ".Scanner.SheetWidth.Tracking", cd.m_scannerSheetWidthTracking, RoundedInt(row[5]))
                   || sent;
            sent = LoadPair(cd, ".Shrinkage.Edges.Height", cd.m_shrinkageEdgesHeight, row[6], row[7]) || sent;
            sent = LoadPair(cd, ".Shrinkage.Edges.Width", cd.m_shrinkageEdgesWidth, row[8], row[9]) || sent;
            // One calculation after all ten columns are in place, instead of one for each changed
            // value with a half-loaded row.
            if (sent)
                cd.CalculateShrinkageMapping();
        }
    }

    // Makes a grade current by its number and hands its model indices on. It also runs when
    // UpdateGradeCurrentCode has found the grade and published its position.
    static void UpdateGradeCurrentIndex(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!OneValue(u))
            return;
        const int entries = cd.m_nbrGradeEntries;
        int &held = cd.m_gradeCurrentIndex;
        bool ok = false;
        const int value = IntValue(u.values.at(0), &ok);
        // An index outside the table keeps the running grade; if that is out of range as well, for
        // instance after the table became shorter, grade 0 is used.
        if (ok && value >= 0 && value < entries)
            held = value;
        else if (held < 0 || held >= entries)
            held = 0;
        jvl::UpdateValue(u.tag, held, 0, QString());
        if (held >= cd.m_gradeCodes.size())
            return;
        const QString &pattern = cd.m_gradeCodes[held];
        // A code that already matches is kept: with the pattern "A*" a code "A17" stays, as it
        // says more than the pattern. Otherwise the grade was chosen by number, and the pattern
        // text itself becomes the code.
        if (!Matches(pattern, cd.m_gradeCurrentCode)) {
            cd.m_gradeCurrentCode = pattern;
            jvl::UpdateValue(Tag(cd, ".Grade.CurrentCode"), pattern, 0, QString());
        }
        // The enable flags are checked only on this path. A kind that is disabled keeps its model
        // index and live values over the grade change, while an index written directly to its tag
        // is loaded regardless.
        for (int kind = 0; kind < 3; ++kind) {
            jvl::BridgePublication *indexTag = Tag(cd, kKinds[kind].indexTag);
            if (!indexTag || !Tag(cd, ".Grade.EnableModels") || !cd.m_gradeEnableModels.value(kind))
                continue;
            const IntArray &table = Table(cd, kind);
            if (held >= table.size())
                continue;
            // m_gradeCurrentIndex must already be set at this point: publishing the index runs
            // TakeIndex, which stores it in the row of the current grade. With the old grade still
            // current, its table entry would be overwritten.
            Index(cd, kind) = table[held];
            jvl::UpdateValue(indexTag, Index(cd, kind), 0, QString());
        }
    }

    static void UpdateGradeCurrentCode(CdControlInstance &cd, const TagUpdate &u)
    {
        if (u.index != 0 || u.values.size() != 1)
            return;
        const QString code = u.values.at(0).toString();
        // The first matching entry wins, so the order of the table matters: with "A*" at 0 and
        // "AB" at 1, the code "AB" selects grade 0. Special codes have to stand before general
        // patterns.
        int found = -1;
        for (int i = 0; i < cd.m_gradeCodes.size() && found < 0; ++i) {
            if (Matches(cd.m_gradeCodes[i], code))
                found = i;
        }
        if (found < 0) {
            // Puts the code of the running grade back into the tag. Grade and models stay as they
            // are.
            jvl::UpdateValue(u.tag, cd.m_gradeCurrentCode, 0, QString());
            cd.AddLogEntry(CdControlInstance::Notice("*** unknown grade code encountered: '%1' ***").arg(code));
            return;
        }
        // Code and index are both stored before the index is published. UpdateGradeCurrentIndex
        // then finds that the new code matches its pattern and does not replace it with the
        // pattern.
        cd.m_gradeCurrentCode = code;
        cd.m_gradeCurrentIndex = found;
        jvl::UpdateValue(Tag(cd, ".Grade.CurrentIndex"), found, 0, QString());
        cd.AddLogEntry(CdControlInstance::Notice("^^^ changing to grade with code: '%1' ^^^").arg(code));
        cd.Log(1, QStringLiteral("new grade code '%1' found at table index %2").arg(code).arg(found));
    }

    // The model tables take the size their tags are created with.
    static void TakeGeneralModel(CdControlInstance &cd, const TagUpdate &u) { JorvVArray2DoubleArray(u.values, cd.m_gradeGeneralModel); }
    // The size taken here is the limit for later writes in TakeModel and for the rows counted by
    // Models().
    static void TakeResponseModel(CdControlInstance &cd, const TagUpdate &u) { JorvVArray2DoubleArray(u.values, cd.m_gradeResponseModel); }
    static void TakeMappingModel(CdControlInstance &cd, const TagUpdate &u) { JorvVArray2DoubleArray(u.values, cd.m_gradeMappingModel); }

    // Every row of a new model table holds the live parameters of that moment.
    static JorvVArray Rows(const CdControlInstance &cd, int kind, std::initializer_list<double> row)
    {
        // Repeats the given row once per model. With two general models the result is length,
        // speed, length, speed, so each index can be loaded without changing the process.
        JorvVArray values;
        for (int r = 0; r < cd.m_gradeModelCounts.value(kind, 1); ++r) {
            for (double v : row)
                values.append(v);
        }
        return values;
    }
    static JorvVArray GeneralRows(const CdControlInstance &cd)
    {
        return Rows(cd, 0, {cd.m_machineWebLength, cd.m_machineReelSpeed});
    }
    static JorvVArray ResponseRows(const CdControlInstance &cd)
    {
        return Rows(cd, 1, {cd.m_actuatorRelativeGain, cd.m_actuatorGainReference, cd.m_actuatorResponseWidth});
    }
    // The order has to be that of the columns read by LoadRow for kind 2, with zone and databox
    // alternating for the two edges.
    static JorvVArray MappingRows(const CdControlInstance &cd)
    {
        const IntArray &z = cd.m_bumpTestZones;
        const DoubleArray &d = cd.m_bumpTestDataboxes;
        const DoubleArray &h = cd.m_shrinkageEdgesHeight;
        const DoubleArray &w = cd.m_shrinkageEdgesWidth;
        return Rows(cd, 2,
                    {double(z.value(0)), d.value(0), double(z.value(1)), d.value(1),
                     double(cd.m_cdControlMappingModel), double(cd.m_scannerSheetWidthTracking), h.value(0),
                     h.value(1), w.value(0), w.value(1)});
    }
    static JorvVArray Codes(const CdControlInstance &cd)
    {
        JorvVArray codes;
        for (int i = 0; i < cd.m_nbrGradeEntries; ++i)
            codes.append(GradeCode(i, cd.m_nbrGradeEntries));
        return codes;
    }

    static TagTable Tags();
};

// Keeps the model in use in step with live values changed from outside this group. Each pair gives
// a column and its new value; columns not named stay unchanged. Nothing happens unless the count,
// model and index tags all exist.
void TagGroup<GradeModels>::WriteCurrentRow(CdControlInstance &cd, GradeModel kind,
                                            std::initializer_list<std::pair<int, double>> columns)
{
    using G = TagGroup<Grade>;
    // Relies on the GradeModel values being numbered like kKinds.
    const int k = int(kind);
    const KindSpec &spec = kKinds[k];
    jvl::BridgePublication *modelTag = G::Tag(cd, spec.modelTag);
    if (!G::Tag(cd, ".NbrGradeModels") || !modelTag || !G::Tag(cd, spec.indexTag))
        return;
    const int index = G::Index(cd, k);
    if (!G::ValidIndex(cd, k, index))
        return;
    DoubleArray &model = G::Model(cd, k);
    for (const auto &column : columns) {
        // Mapping index 3 with width 10 and column 4 gives position 34. The check on the column
        // below keeps a wrong number from reaching into the neighbouring model's row.
        const int position = index * spec.width + column.first;
        if (column.first >= 0 && column.first < spec.width && position < model.size())
            model[position] = column.second;
    }
    jvl::UpdateChangedValues(modelTag, model, 0, 0, QString());
}

TagTable TagGroup<Grade>::Tags()
{
    using G = TagGroup<Grade>;
    // The model counts are listed ahead of the model tables, whose rows and initial values depend
    // on them. The four index tags ask for every update because the handlers above publish to them
    // to pass a grade change on; without that the chain would stop at the first tag.
    static const TagSpec specs[] = {
        TagSpec(".NbrGradeModels", TagKind::StoredResizable, QMetaType::Int, 1,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: number of grade models of model prameter tables, default = 1"))
            .columns(3)
            .handler(&G::UpdateNbrGradeModels),
        TagSpec(".Grade.CodeTable", TagKind::StoredResizable, QMetaType::QString, QString(),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade code table keeping the grade codes of all possible grades"))
            .columns(1, TagUnit::GradeEntries)
            .initialValues(&G::Codes)
            .handler(&G::UpdateGradeCodeTable),
        TagSpec(".Grade.EnableModels", TagKind::StoredResizable, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade enable models table telling which of the models are enabled"))
            .columns(3)
            .handler(&G::UpdateGradeEnableModels),
        TagSpec(".Grade.GeneralTable", TagKind::StoredResizable, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade general (index) table holding the indices to the general models for all possible grades"))
            .columns(1, TagUnit::GradeEntries)
            .handler(&G::UpdateGradeGeneralTable),
        TagSpec(".Grade.ResponseTable", TagKind::StoredResizable, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade response (index) table holding the indices to the response models for all possible grades"))
            .columns(1, TagUnit::GradeEntries)
            .handler(&G::UpdateGradeResponseTable),
        TagSpec(".Grade.MappingTable", TagKind::StoredResizable, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade mapping (index) table holding the indices to the mapping models for all possible grades"))
            .columns(1, TagUnit::GradeEntries)
            .handler(&G::UpdateGradeMappingTable),
        TagSpec(".Grade.GeneralModel", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade general model table holding the parameters of all general models"))
            .columns(2)
            .rows(1, TagUnit::GeneralModels)
            .initialValues(&G::GeneralRows)
            .created(&G::TakeGeneralModel)
            .handler(&G::UpdateGradeGeneralModel),
        TagSpec(".Grade.ResponseModel", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade response model table holding the parameters of all response models"))
            .columns(3)
            .rows(1, TagUnit::ResponseModels)
            .initialValues(&G::ResponseRows)
            .created(&G::TakeResponseModel)
            .handler(&G::UpdateGradeResponseModel),
        TagSpec(".Grade.MappingModel", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade mapping model table holding the parameters of all mapping models"))
            .columns(10)
            .rows(1, TagUnit::MappingModels)
            .initialValues(&G::MappingRows)
            .created(&G::TakeMappingModel)
            .handler(&G::UpdateGradeMappingModel),
        TagSpec(".Grade.GeneralIndex", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade general index holding the current index to the general model table"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_gradeGeneralIndex); })
            .handler(&G::UpdateGradeGeneralIndex, TagSignal::EveryUpdate),
        TagSpec(".Grade.ResponseIndex", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade response index holding the current index to the response model table"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_gradeResponseIndex); })
            .handler(&G::UpdateGradeResponseIndex, TagSignal::EveryUpdate),
        TagSpec(".Grade.MappingIndex", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade mapping index holding the current index to the mapping model table"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_gradeMappingIndex); })
            .handler(&G::UpdateGradeMappingIndex, TagSignal::EveryUpdate),
        TagSpec(".Grade.CurrentIndex", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade current index into grade table(s), default = 0"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_gradeCurrentIndex); })
            .handler(&G::UpdateGradeCurrentIndex, TagSignal::EveryUpdate),
        TagSpec(".Grade.CurrentCode", TagKind::StoredConfiguration, QMetaType::QString,
                QStringLiteral("grade_#000"),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: grade current code to automatically select an index of the grade table(s)"))
            .handler(&G::UpdateGradeCurrentCode),
    };
    return MakeTagTable(specs);
}

// The only way to this group from other sources, since the type Grade is declared in the unnamed
// namespace.
TagTable GradeTags()
{
    return TagGroup<Grade>::Tags();
}

} // namespace cdcontrol
