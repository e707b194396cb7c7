#include "buffer.h"

Buffer::Buffer() : inputFile(nullptr), outputFile(nullptr), uBufferSize(0), uReadHead(0) {}

Buffer::Buffer(std::fstream* inputFile, std::fstream* outputFile)
    : inputFile(inputFile), outputFile(outputFile), uBufferSize(DEFAULT_SIZE), uReadHead(0)
{
}

Buffer::Buffer(std::fstream* inputFile, std::fstream* outputFile, uint32_t uBufferSize)
    : inputFile(inputFile), outputFile(outputFile), uBufferSize(uBufferSize), uReadHead(0)
{
}

Buffer::Buffer(std::fstream* file, uint32_t uBufferSize)
    : inputFile(file), outputFile(file), uBufferSize(uBufferSize), uReadHead(0)
{
}

Buffer::Buffer(std::fstream* file) : inputFile(file), outputFile(file), uBufferSize(DEFAULT_SIZE), uReadHead(0) {}

Buffer::~Buffer()
{
    // A never-connected buffer has nothing to write and no stream to reset.
    if (outputFile != nullptr)
        flush();
    if (inputFile != nullptr)
        inputFile->clear();
}

void Buffer::connect(std::fstream* inputFile, std::fstream* outputFile)
{
    connect(inputFile, outputFile, DEFAULT_SIZE);
}

void Buffer::connect(std::fstream* inputFile, std::fstream* outputFile, uint32_t uBufferSize)
{
    this->inputFile = inputFile;
    this->outputFile = outputFile;
    this->uBufferSize = uBufferSize;
}

bool Buffer::read(Key& key)
{
    if (uReadHead == readQueue.size())
    {
        refill();
        if (readQueue.empty())
            return false;
    }
    key.setKey(readQueue[uReadHead++]);
    return true;
}

// One block read stands for uBufferSize single-key reads: the keys, the
// stream position and the failed state after a short read are the same.
void Buffer::refill()
{
    readQueue.clear();
    uReadHead = 0;
    if (uBufferSize == 0 || inputFile == nullptr)
        return;
    readQueue.resize(uBufferSize);
    inputFile->read(reinterpret_cast<char*>(readQueue.data()), std::streamsize(uBufferSize) * 2);
    readQueue.resize(size_t(inputFile->gcount()) / 2);  // a partial key is dropped
}

void Buffer::write(Key key)
{
    writeQueue.push_back(key.getKey());
    if (writeQueue.size() == uBufferSize)
        writeOut();
}

void Buffer::writeOut()
{
    if (!writeQueue.empty())
        outputFile->write(reinterpret_cast<const char*>(writeQueue.data()), std::streamsize(writeQueue.size()) * 2);
    writeQueue.clear();
}

void Buffer::flush()
{
    writeOut();
    outputFile->flush();
}
