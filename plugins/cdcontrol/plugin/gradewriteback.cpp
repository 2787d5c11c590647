// Settings that a grade change loads (web length, reel speed, gains, response width,
// sheet width tracking) are written back into the current row of their grade model, so
// that the grade keeps what was tuned while it ran.
#include "cdcontrolinstance.h"

#include <arraypublication.h>

namespace cdcontrol {

namespace {

struct GradeModel
{
    const char *table;
    const char *index;
    int width;  // values a row
};

constexpr GradeModel kGradeModels[3] = {
    {".Grade.GeneralModel", ".Grade.GeneralIndex", 2},
    {".Grade.ResponseModel", ".Grade.ResponseIndex", 3},
    {".Grade.MappingModel", ".Grade.MappingIndex", 10},
};

} // namespace

void CdControlInstance::WriteGradeModel(int kind, int row, int rowLimit, int column, double value)
{
    if (kind < 0 || kind > 2)
        return;
    const GradeModel &m = kGradeModels[kind];
    jvl::BridgePublication *table = Tag(QLatin1String(m.table));
    if (!Tag(QStringLiteral(".NbrGradeModels")) || !table || !Tag(QLatin1String(m.index)))
        return;
    DoubleArray &model = kind == 0 ? m_gradeGeneralModel
                       : kind == 1 ? m_gradeResponseModel
                                   : m_gradeMappingModel;
    const int position = row * m.width + column;
    if (row < 0 || row >= rowLimit || row >= m_gradeModelCounts.value(kind)
        || position >= model.size())
        return;
    model[position] = value;
    jvl::UpdateChangedValues(table, model, 0, 0);
}

} // namespace cdcontrol
