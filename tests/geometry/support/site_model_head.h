#pragma once

// The beginning of a generated model of the test geometry schema, shared by
// the tests and benchmarks that write models of many products: the header
// section, then the data section's project, representation context (#2),
// style (#3), site placement (#10) and site (#11). The caller writes its
// instances from #100 on, then "ENDSEC;\nEND-ISO-10303-21;\n".

#include <string>

namespace korvane::test {

inline std::string site_model_head(const std::string& view, const std::string& file_name) {
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [" + view +
           "]'),'2;1');\nFILE_NAME('" + file_name +
           "','2024-06-01T10:00:00',('Ann'),('Org'),'pre','sys','auth');\n"
           "FILE_SCHEMA(('TEST_GEOMETRY_SCHEMA'));\nENDSEC;\nDATA;\n"
           "#1=IFCPROJECT('0Prj000000000000000001','Project',$,$);\n"
           "#2=IFCREPRESENTATIONCONTEXT('Model');\n"
           "#3=IFCTESTSTYLE('Brick',(0.8,0.3,0.2),$);\n"
           "#10=IFCTESTPLACEMENT((0.,0.,0.),$);\n"
           "#11=IFCSITE('0Sit000000000000000001','Site',#1,#10,$,$,$,$,$);\n";
}

}  // namespace korvane::test
