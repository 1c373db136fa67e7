// The platform header the violation names.
#pragma once
