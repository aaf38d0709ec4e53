/*
 * Holds the one compiled copy of each tag entry class: these explicit instantiation definitions
 * answer the extern template declarations in the header. A new value type needs a line in both
 * places, since an extern line alone leaves its members undefined at link time.
 */
#include "core/tiff/TiffTagEntryT.h"

template class TiffTagEntryT<uint8_t>;
template class TiffTagEntryT<std::vector<uint8_t>>;
template class TiffTagEntryT<int8_t>;
template class TiffTagEntryT<std::vector<int8_t>>;
template class TiffTagEntryT<uint16_t>;
template class TiffTagEntryT<std::vector<uint16_t>>;
template class TiffTagEntryT<int16_t>;
template class TiffTagEntryT<std::vector<int16_t>>;
template class TiffTagEntryT<uint32_t>;
template class TiffTagEntryT<std::vector<uint32_t>>;
template class TiffTagEntryT<int32_t>;
template class TiffTagEntryT<std::vector<int32_t>>;
template class TiffTagEntryT<float>;
template class TiffTagEntryT<std::vector<float>>;
template class TiffTagEntryT<double>;
template class TiffTagEntryT<std::vector<double>>;
template class TiffTagEntryT<std::string>;
