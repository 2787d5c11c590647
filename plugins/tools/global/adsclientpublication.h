#ifndef JORV_GLOBAL_ADSCLIENTPUBLICATION_H
#define JORV_GLOBAL_ADSCLIENTPUBLICATION_H

#include <jorvcore/tags/publication.h>

namespace jvl {

// The test publisher's typed test tag: published at construction, global, shaped and typed
// from a PLC type text (adstypetext.h) with empty values; every write is logged and applied.
class AdsClientPublication : public Publication
{
    Q_OBJECT
public:
    // The four numbers are kept and not used.
    AdsClientPublication(PluginInterface *plugin, QString name, int group, int offset, int handle, int flags,
                         int byteSize, QString typeText, QString comment, QObject *parent = nullptr);
    ~AdsClientPublication() override;

    bool UserRequestAutoUpdate(JorvVArray &values, int index, QVariant userData) override;

private:
    int m_numbers[4];
    int m_byteSize;
    unsigned m_elementSize = 1;
    QString m_typeText;
    int m_typeCode = 0;
};

} // namespace jvl

#endif // JORV_GLOBAL_ADSCLIENTPUBLICATION_H
