/*
 * Checks the processor's reported name and that it exposes exactly one program.
 */
#include "engine/BrisfoldAudioProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorIdentity, AnswersTheHostsQuestions)
{
    BrisfoldAudioProcessor p;
    EXPECT_EQ (p.getName(), "velmora key");
    EXPECT_EQ (p.getNumPrograms(), 1);
}
