/*
 * Turns a kernel table into program text whose signatures follow the table, so a test can see
 * which arguments arrive at each kernel. Both generators walk the argument kinds in order, one
 * producing OpenCL C and the other a line-based image. PackedProbe then packs such a text and
 * keeps the bytes that its program descriptor points to.
 */
#include "gpu/support/KernelProbe.h"

#include <cstring>

namespace {

bool IsBuffer(GPUKernelArgKind kind)
{
    return kind == GPUKernelArgKind::R || kind == GPUKernelArgKind::H;
}

}  // namespace

std::string OpenCLProbeSource(const GPUKernelInfo* table, int count, bool constantAreas)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        const GPUKernelInfo& info = table[k];
        std::string params;
        std::string body;
        // The first buffer's parameter name, known before the scalars that
        // may come ahead of it.
        std::string first;
        // The comma operator adds the word count of argument `a` before `a` moves on, so `w` is
        // the word number of the argument tested next. At least one buffer is needed, since every
        // report is written through `first`.
        for (int a = 0, w = 0; a < info.argCount && first.empty(); w += GPUKernelWordCount(info.kinds[a]), ++a)
            if (IsBuffer(info.kinds[a]))
                first = "p" + std::to_string(w);
        bool firstSeen = false;
        // `word` numbers the parameters, `buffer` the buffers, and `slot` the next free element of
        // the first buffer. For kinds I, R, H the parameters are p0, p1 with offset p2, and p3;
        // the body stores p0 in p1[1], p2 in p1[2], and 1 in p3[0].
        int word = 0;
        int buffer = 0;
        int slot = 1;
        for (int a = 0; a < info.argCount; ++a) {
            const GPUKernelArgKind kind = info.kinds[a];
            const std::string p = "p" + std::to_string(word);
            if (!params.empty())
                params += ", ";
            if (IsBuffer(kind)) {
                params += "__global uint* " + p;
                if (!firstSeen)
                    firstSeen = true;
                else
                    body += "    " + p + "[0] = " + std::to_string(buffer) + "u;\n";
                ++buffer;
                ++word;
                if (kind == GPUKernelArgKind::R) {
                    const std::string o = "p" + std::to_string(word);
                    params += ", uint " + o;
                    // The offset is only reported, not applied: the kernel writes from the start
                    // of the buffer it is given.
                    body += "    " + first + "[" + std::to_string(slot++) + "] = " + o + ";\n";
                    ++word;
                }
            } else if (kind == GPUKernelArgKind::I) {
                params += "int " + p;
                body += "    " + first + "[" + std::to_string(slot++) + "] = (uint)" + p + ";\n";
                ++word;
            } else {
                params += "float " + p;
                body += "    " + first + "[" + std::to_string(slot++) + "] = as_uint(" + p + ");\n";
                ++word;
            }
        }
        // The areas follow all table arguments, so the word numbers stay as they were. Writing at
        // 1 + i keeps the buffer number in element 0, and a null area leaves its output untouched.
        if (constantAreas && k == GPUNoiseLevelMapsKernel) {
            params += ", __constant float* area0, __constant float* area1, __constant float* area2";
            // Output buffers 3, 4 and 5 are the words 6, 8 and 10.
            body += "    for (int i = 0; i < 1028; ++i) {\n"
                    "        if (area0) p6[1 + i] = as_uint(area0[i]);\n"
                    "        if (area1) p8[1 + i] = as_uint(area1[i]);\n"
                    "        if (area2) p10[1 + i] = as_uint(area2[i]);\n"
                    "    }\n";
        }
        text += "__kernel void " + std::string(info.name) + "(" + params + ")\n{\n    " + first + "[0] = 0u;\n" + body +
                "}\n\n";
    }
    return text;
}

std::string FakeCudaImage(const GPUKernelInfo* table, int count, bool constantAreas)
{
    std::string text = "FAKECUBIN\n";
    for (int k = 0; k < count; ++k) {
        text += "f " + std::string(table[k].name);
        for (int a = 0; a < table[k].argCount; ++a) {
            switch (table[k].kinds[a]) {
            case GPUKernelArgKind::R:
                text += " 8 4";
                break;
            case GPUKernelArgKind::H:
                text += " 8";
                break;
            default:
                text += " 4";
                break;
            }
        }
        text += "\n";
    }
    if (constantAreas)
        for (int a = 0; a < GPUConstantAreaCount; ++a)
            text += "g " + std::string(GPUConstantAreaNames[a]) + " 4112\n";
    return text;
}

PackedProbe::PackedProbe(const std::string& text, bool withNul)
{
    // c_str() ends with a NUL, so one more byte than size() can be read.
    bytes = PackGPUProgram(reinterpret_cast<const unsigned char*>(text.c_str()), text.size() + (withNul ? 1 : 0));
    // The descriptor points into `bytes`, which must be filled first and stay unchanged while the
    // program is in use.
    program = PackedGPUProgram{bytes.data(), bytes.size()};
}
