#ifndef JORV_OPENEDVALVES_H
#define JORV_OPENEDVALVES_H

// The valve bits a steam box sequencer set in its digital output image and has not cleared
// yet. A valve's module and channel are read from the address table at each use, so a table
// write can move a valve while it is open: its close then clears the bit it was opened on as
// well as the one the table names now, and no output stays set that no one commands.

#include <QtCore/QMap>

namespace jvl {

class OpenedValves
{
public:
    // Sets the bits of one word of the image and keeps them until the next close.
    template <typename Image>
    void Open(Image &image, int word, unsigned int bits)
    {
        using Word = typename Image::value_type;
        image[word] = static_cast<Word>(image[word] | bits);
        m_bits[word] |= bits;
    }

    // Clears every bit kept (in words inside the image) and forgets them; true when any
    // was kept.
    template <typename Image>
    bool CloseAll(Image &image)
    {
        if (m_bits.isEmpty())
            return false;
        using Word = typename Image::value_type;
        for (auto it = m_bits.cbegin(); it != m_bits.cend(); ++it) {
            if (it.key() >= 0 && it.key() < image.size())
                image[it.key()] = static_cast<Word>(image[it.key()] & ~it.value());
        }
        m_bits.clear();
        return true;
    }

private:
    QMap<int, unsigned int> m_bits;  // image word: the bits set in it
};

} // namespace jvl

#endif // JORV_OPENEDVALVES_H
