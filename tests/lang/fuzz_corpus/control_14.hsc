DO nowhere
