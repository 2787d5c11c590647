#ifndef CDCONTROL_GRADETABLES_H
#define CDCONTROL_GRADETABLES_H

// The grade model tables as the live parameter tags reach them: a parameter that takes a
// new value writes it into the current row of its model table (tags_grade.cpp).

#include "tagtypes.h"

#include <initializer_list>
#include <utility>

namespace cdcontrol {

struct GradeModels;

enum class GradeModel { General = 0, Response = 1, Mapping = 2 };

template <>
struct TagGroup<GradeModels>
{
    // Writes (column, value) pairs into the current row of the model table of the kind
    // and publishes the changes of the table. Does nothing unless ".NbrGradeModels", the
    // model table tag and the index tag exist and the current index names a row that the
    // table was created with.
    static void WriteCurrentRow(CdControlInstance &cd, GradeModel kind,
                                std::initializer_list<std::pair<int, double>> columns);
};

} // namespace cdcontrol

#endif // CDCONTROL_GRADETABLES_H
